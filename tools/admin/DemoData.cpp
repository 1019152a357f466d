/*
 * Loads a demonstration site into a database: a primary agency with its divisions and settings,
 * the UCR and NIBRS code tables for the demo state, the crime category choices and the violation
 * types. It then writes one charge row per variant of each statute in Statutes(), linked to a UCR
 * code, a NIBRS code and its categories. TDemoLoader runs these steps in a fixed order because
 * later steps find rows written by earlier ones: charges need the violation type keys kept in
 * FViolationTypeKeys, and the link rows come from INSERT ... SELECT statements that join on code,
 * category and charge rows already stored. Each statement is its own ExecSQL call, and
 * LoadDemoData opens no transaction of its own. LoadDemoMasterData runs once the charge tables are
 * loaded.
 */
#include "DemoData.h"

#include "DemoMasterData.h"
#include "db/VhUniqueID.h"
#include "platform/dac/MSConnection.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// The state of the demo agency, whose codes it uses.
constexpr auto DemoState = "FL";

// A code and its description as written to CfgUcrNibrsChoices; LinkCode matches a charge's code
// against Code together with the type and the demo state.
struct TCode {
    // Must be unique within its list, or LinkCode would link each charge using it once per
    // matching row.
    const char* Code;
    // Written as Description only; no link depends on it.
    const char* Description;
};

// UCR summary arrest offense codes, Part I and Part II.
const std::vector<TCode> UcrCodes = {
    {"01A", "MURDER AND NONNEGLIGENT MANSLAUGHTER"},
    {"01B", "MANSLAUGHTER BY NEGLIGENCE"},
    {"02", "RAPE"},
    {"03", "ROBBERY"},
    {"04", "AGGRAVATED ASSAULT"},
    {"05", "BURGLARY"},
    {"06", "LARCENY-THEFT"},
    {"07", "MOTOR VEHICLE THEFT"},
    {"08", "OTHER ASSAULTS"},
    {"09", "ARSON"},
    {"10", "FORGERY AND COUNTERFEITING"},
    {"11", "FRAUD"},
    {"12", "EMBEZZLEMENT"},
    {"13", "STOLEN PROPERTY: BUYING, RECEIVING, POSSESSING"},
    {"14", "VANDALISM"},
    {"15", "WEAPONS: CARRYING, POSSESSING, ETC."},
    {"16", "PROSTITUTION AND COMMERCIALIZED VICE"},
    {"17", "SEX OFFENSES"},
    {"18", "DRUG ABUSE VIOLATIONS"},
    {"19", "GAMBLING"},
    {"20", "OFFENSES AGAINST THE FAMILY AND CHILDREN"},
    {"21", "DRIVING UNDER THE INFLUENCE"},
    {"22", "LIQUOR LAWS"},
    {"23", "DRUNKENNESS"},
    {"24", "DISORDERLY CONDUCT"},
    {"25", "VAGRANCY"},
    {"26", "ALL OTHER OFFENSES"},
    {"28", "CURFEW AND LOITERING LAW VIOLATIONS"},
};

// NIBRS Group A and Group B offense codes.
const std::vector<TCode> NibrsCodes = {
    {"09A", "MURDER AND NONNEGLIGENT MANSLAUGHTER"},
    {"09B", "NEGLIGENT MANSLAUGHTER"},
    {"09C", "JUSTIFIABLE HOMICIDE"},
    {"100", "KIDNAPPING/ABDUCTION"},
    {"11A", "RAPE"},
    {"11B", "SODOMY"},
    {"11C", "SEXUAL ASSAULT WITH AN OBJECT"},
    {"11D", "FONDLING"},
    {"120", "ROBBERY"},
    {"13A", "AGGRAVATED ASSAULT"},
    {"13B", "SIMPLE ASSAULT"},
    {"13C", "INTIMIDATION"},
    {"200", "ARSON"},
    {"210", "EXTORTION/BLACKMAIL"},
    {"220", "BURGLARY/BREAKING & ENTERING"},
    {"23A", "POCKET-PICKING"},
    {"23B", "PURSE-SNATCHING"},
    {"23C", "SHOPLIFTING"},
    {"23D", "THEFT FROM BUILDING"},
    {"23E", "THEFT FROM COIN-OPERATED MACHINE OR DEVICE"},
    {"23F", "THEFT FROM MOTOR VEHICLE"},
    {"23G", "THEFT OF MOTOR VEHICLE PARTS OR ACCESSORIES"},
    {"23H", "ALL OTHER LARCENY"},
    {"240", "MOTOR VEHICLE THEFT"},
    {"250", "COUNTERFEITING/FORGERY"},
    {"26A", "FALSE PRETENSES/SWINDLE/CONFIDENCE GAME"},
    {"26B", "CREDIT CARD/AUTOMATED TELLER MACHINE FRAUD"},
    {"26C", "IMPERSONATION"},
    {"26D", "WELFARE FRAUD"},
    {"26E", "WIRE FRAUD"},
    {"26F", "IDENTITY THEFT"},
    {"26G", "HACKING/COMPUTER INVASION"},
    {"270", "EMBEZZLEMENT"},
    {"280", "STOLEN PROPERTY OFFENSES"},
    {"290", "DESTRUCTION/DAMAGE/VANDALISM OF PROPERTY"},
    {"35A", "DRUG/NARCOTIC VIOLATIONS"},
    {"35B", "DRUG EQUIPMENT VIOLATIONS"},
    {"36A", "INCEST"},
    {"36B", "STATUTORY RAPE"},
    {"370", "PORNOGRAPHY/OBSCENE MATERIAL"},
    {"39A", "BETTING/WAGERING"},
    {"39B", "OPERATING/PROMOTING/ASSISTING GAMBLING"},
    {"39C", "GAMBLING EQUIPMENT VIOLATIONS"},
    {"39D", "SPORTS TAMPERING"},
    {"40A", "PROSTITUTION"},
    {"40B", "ASSISTING OR PROMOTING PROSTITUTION"},
    {"40C", "PURCHASING PROSTITUTION"},
    {"510", "BRIBERY"},
    {"520", "WEAPON LAW VIOLATIONS"},
    {"64A", "HUMAN TRAFFICKING, COMMERCIAL SEX ACTS"},
    {"64B", "HUMAN TRAFFICKING, INVOLUNTARY SERVITUDE"},
    {"720", "ANIMAL CRUELTY"},
    {"90B", "CURFEW/LOITERING/VAGRANCY VIOLATIONS"},
    {"90C", "DISORDERLY CONDUCT"},
    {"90D", "DRIVING UNDER THE INFLUENCE"},
    {"90F", "FAMILY OFFENSES, NONVIOLENT"},
    {"90G", "LIQUOR LAW VIOLATIONS"},
    {"90J", "TRESPASS OF REAL PROPERTY"},
    {"90Z", "ALL OTHER OFFENSES"},
};

// Crime categories (choice group 32); the last one is not offered any more.
struct TCategory {
    // Used only inside Statutes() to name a category; it is never stored, and LinkCategory turns
    // it into Description to find the choice row.
    const char* Key;
    // Stored as LongDescr, which is the only value LinkCategory can find the choice by, so
    // descriptions must differ within the group.
    const char* Description;
    // Stored in the choice's Include column; GANG is written as not included, and no statute
    // refers to it.
    bool Include;
};
// The order matters: LoadCategories numbers the priorities 1 to 12 in this order.
const std::vector<TCategory> Categories = {
    {"VIOLENT", "VIOLENT CRIME", true},
    {"PROPERTY", "PROPERTY CRIME", true},
    {"DRUG", "DRUG OFFENSE", true},
    {"TRAFFIC", "TRAFFIC OFFENSE", true},
    {"DV", "DOMESTIC VIOLENCE", true},
    {"WEAPON", "WEAPONS OFFENSE", true},
    {"SEX", "SEX OFFENSE", true},
    {"CHILD", "CRIMES AGAINST CHILDREN", true},
    {"ALCOHOL", "ALCOHOL RELATED", true},
    {"ORDER", "PUBLIC ORDER", true},
    {"FRAUD", "FRAUD / FINANCIAL CRIME", true},
    {"GANG", "GANG RELATED (RETIRED)", false},
};
// Used both when writing the choices and when linking charges to them, so the two always agree;
// ChargeGenerator reads its categories from the same group.
constexpr int CrimeCategoryGroup = 32;

// Violation types; the code is also the charge's violation code.
struct TViolationType {
    // Matched against TStatute::Type and written as each charge's VIOLATIONCODE. CfgViolationTypes
    // does not store it; the code reaches the row only through FViolationTypeKeys.
    const char* Code;
    // Stored as Description of the violation type row.
    const char* Description;
    // WARR is written with Include false, but LoadViolationTypes still maps it, so statute 901.02
    // still gets a violation type key.
    bool Include;
};
// Every Type used in Statutes() has to appear here; otherwise FViolationTypeKeys.value gives an
// empty string for FK_ViolationType.
const std::vector<TViolationType> ViolationTypes = {
    {"CRIM", "CRIMINAL", true},
    {"CTRF", "CRIMINAL TRAFFIC", true},
    {"NTRF", "CIVIL TRAFFIC", true},
    {"ORD", "MUNICIPAL ORDINANCE", true},
    {"PROB", "PROBATION VIOLATION", true},
    {"WARR", "WARRANT", false},
};

// One charge of a statute: its text and its level and degree ("F3": felony of
// the third degree; "FC" capital, "FL" life, "FP" first degree punishable by
// life, "M1"/"M2" misdemeanors, "NN" noncriminal). Codes given here replace
// the statute's.
struct TVariant {
    // Written as FCICCODEV and as the start of FSDESC, and repeated in the arrest template of a
    // felony.
    const char* Text;
    // Must name an entry of Levels, or LevelOf throws. Its first character sets ACL and decides
    // whether the charge is a felony, and its second sets ACD.
    const char* Level;
    // Nibrs comes before Ucr here, the reverse of TStatute, so {"DUI MANSLAUGHTER", "F2", "09B",
    // "01B"} sets NIBRS 09B and UCR 01B; a null keeps the statute's code.
    const char* Nibrs = nullptr;
    // Null keeps the statute's UCR code; a variant that only changes NIBRS, such as the one with
    // 64B, leaves this null.
    const char* Ucr = nullptr;
    // Written to INACTIVE, so former-law entries such as the DUI with BAL .10 are loaded but
    // marked inactive.
    bool Inactive = false;
};

// One statute with the codes, categories and juvenile flag shared by all its variants; the
// variants become charges numbered 1, 2, and so on in list order.
struct TStatute {
    // A number starting with ORD. is cited by LegalReference as a city code section instead of
    // F.S.
    const char* Number;  // chapter "." section, e.g. "316.193"
    // One of the codes in ViolationTypes; CTRF, NTRF and ORD also set SHOWUCM on every variant.
    const char* Type;    // violation type code
    // Written to AON for every variant; unlike the codes, no variant can replace it.
    const char* Aon;
    // The UCR code for variants that give none of their own.
    const char* Ucr;
    // The NIBRS code for variants that give none of their own.
    const char* Nibrs;
    // Keys of Categories; each key adds one FSS_Category row per charge, and an unknown key throws
    // in LinkCategory after the charge row has been written.
    std::vector<const char*> CategoryKeys;
    // True writes J into JUV for every variant, false writes N.
    bool Juvenile;
    std::vector<TVariant> Variants;
};

// clang-format off
const std::vector<TStatute>& Statutes() {
    // Built once, on the first call, and kept for the rest of the program; the order here is the
    // order in which charges are inserted.
    static const std::vector<TStatute> statutes = {
        // Traffic.
        {"316.193", "CTRF", "5404", "21", "90D", {"TRAFFIC", "ALCOHOL"}, false, {
            {"DUI 1ST OFFENSE", "M2"},
            {"DUI 2ND OFFENSE", "M1"},
            {"DUI 3RD OFFENSE WITHIN 10 YEARS", "F3"},
            {"DUI 4TH OR SUBSEQUENT OFFENSE", "F3"},
            {"DUI WITH PROPERTY DAMAGE OR INJURY", "M1"},
            {"DUI WITH SERIOUS BODILY INJURY", "F3"},
            {"DUI MANSLAUGHTER", "F2", "09B", "01B"},
            {"DUI WITH BAL .15 OR HIGHER", "M1"},
            {"DUI WITH MINOR IN VEHICLE", "M1"},
            {"DUI 1ST OFFENSE (BAL .10 - FORMER LAW)", "M2", nullptr, nullptr, true},
        }},
        {"316.1935", "CTRF", "4801", "26", "90Z", {"TRAFFIC"}, false, {
            {"FLEEING TO ELUDE LEO", "F3"},
            {"FLEEING TO ELUDE WITH LIGHTS AND SIREN", "F3"},
            {"FLEEING TO ELUDE AT HIGH SPEED", "F2"},
            {"FLEEING TO ELUDE CAUSING INJURY OR DEATH", "F1"},
        }},
        {"316.1939", "CTRF", "5404", "21", "90D", {"TRAFFIC", "ALCOHOL"}, false, {
            {"REFUSE TO SUBMIT TO TEST - PRIOR REFUSAL", "M1"},
        }},
        {"316.192", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"RECKLESS DRIVING 1ST OFFENSE", "M2"},
            {"RECKLESS DRIVING 2ND OFFENSE", "M1"},
            {"RECKLESS DRIVING WITH PROPERTY DAMAGE", "M1"},
            {"RECKLESS DRIVING WITH SERIOUS INJURY", "F3"},
        }},
        {"316.1925", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"CARELESS DRIVING", "NN"},
        }},
        {"316.027", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"LEAVING SCENE OF CRASH WITH INJURY", "F3"},
            {"LEAVING SCENE OF CRASH WITH SERIOUS INJ", "F2"},
            {"LEAVING SCENE OF CRASH WITH DEATH", "F1"},
        }},
        {"316.061", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"LEAVING SCENE OF CRASH - PROPERTY DAMAGE", "M2"},
        }},
        {"316.183", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"UNLAWFUL SPEED 6-9 MPH OVER LIMIT", "NN"},
            {"UNLAWFUL SPEED 10-14 MPH OVER LIMIT", "NN"},
            {"UNLAWFUL SPEED 15-19 MPH OVER LIMIT", "NN"},
            {"UNLAWFUL SPEED 20-29 MPH OVER LIMIT", "NN"},
            {"UNLAWFUL SPEED 30-49 MPH OVER LIMIT", "NN"},
            {"UNLAWFUL SPEED 50 MPH OR MORE OVER LIMIT", "NN"},
            {"UNLAWFUL SPEED IN SCHOOL ZONE", "NN"},
            {"UNLAWFUL SPEED IN WORK ZONE", "NN"},
        }},
        {"316.074", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"FAIL TO OBEY TRAFFIC CONTROL DEVICE", "NN"},
        }},
        {"316.075", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"FAIL TO STOP AT STEADY RED SIGNAL", "NN"},
            {"FAIL TO STOP AT RED SIGNAL - RIGHT TURN", "NN"},
        }},
        {"316.123", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"FAIL TO STOP AT STOP SIGN", "NN"},
            {"FAIL TO YIELD AT YIELD SIGN", "NN"},
        }},
        {"316.614", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"SAFETY BELT VIOLATION - DRIVER", "NN"},
            {"SAFETY BELT - PASSENGER UNDER 18", "NN"},
        }},
        {"316.613", "NTRF", "5499", "26", "90Z", {"TRAFFIC", "CHILD"}, true, {
            {"CHILD RESTRAINT VIOLATION", "NN"},
        }},
        {"316.305", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"TEXTING WHILE DRIVING 1ST OFFENSE", "NN"},
            {"TEXTING WHILE DRIVING 2ND OFFENSE", "NN"},
            {"HANDHELD DEVICE IN SCHOOL OR WORK ZONE", "NN"},
        }},
        {"316.1936", "NTRF", "4199", "22", "90G", {"TRAFFIC", "ALCOHOL"}, false, {
            {"OPEN CONTAINER - DRIVER", "NN"},
            {"OPEN CONTAINER - PASSENGER", "NN"},
        }},
        {"316.2045", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"OBSTRUCTION OF TRAFFIC BY PERSON", "NN"},
        }},
        {"316.545", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"COMMERCIAL VEHICLE OVERWEIGHT", "NN", nullptr, nullptr, true},
        }},
        {"320.02", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"NO VEHICLE REGISTRATION", "NN"},
        }},
        {"320.07", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"EXPIRED REGISTRATION 6 MONTHS OR LESS", "NN"},
            {"EXPIRED REGISTRATION OVER 6 MONTHS", "M2"},
        }},
        {"320.261", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"ATTACHING TAG NOT ASSIGNED", "M2"},
        }},
        {"322.03", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"NO VALID DRIVER LICENSE", "M2"},
            {"NO VALID DL - EXPIRED OVER 6 MONTHS", "M2"},
            {"NO VALID DL - EXPIRED 6 MONTHS OR LESS", "NN"},
            {"NO VALID DL - COMMERCIAL VEHICLE", "M2"},
        }},
        {"322.15", "NTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"FAIL TO DISPLAY DRIVER LICENSE", "NN"},
        }},
        {"322.32", "CTRF", "2589", "26", "90Z", {"TRAFFIC"}, false, {
            {"UNLAWFUL USE OF DRIVER LICENSE", "M2"},
        }},
        {"322.212", "CRIM", "2589", "10", "250", {"FRAUD"}, false, {
            {"POSSESS FRAUDULENT DRIVER LICENSE", "F3"},
            {"MANUFACTURE FRAUDULENT DRIVER LICENSE", "F3"},
        }},
        {"322.34", "CTRF", "5499", "26", "90Z", {"TRAFFIC"}, false, {
            {"DWLS WITHOUT KNOWLEDGE", "NN"},
            {"DWLSR WITH KNOWLEDGE 1ST OFFENSE", "M2"},
            {"DWLSR WITH KNOWLEDGE 2ND OFFENSE", "M1"},
            {"DWLSR WITH KNOWLEDGE 3RD OR SUBSEQUENT", "F3"},
            {"DWLSR HABITUAL TRAFFIC OFFENDER", "F3"},
            {"DWLSR CAUSING DEATH OR SERIOUS INJURY", "F3"},
        }},
        {"327.35", "CRIM", "5404", "21", "90D", {"ALCOHOL"}, false, {
            {"BOATING UNDER THE INFLUENCE 1ST OFFENSE", "M2"},
            {"BOATING UNDER THE INFLUENCE 2ND OFFENSE", "M1"},
        }},
        // Homicide.
        {"782.04", "CRIM", "0911", "01A", "09A", {"VIOLENT"}, false, {
            {"MURDER 1ST DEGREE - PREMEDITATED", "FC"},
            {"MURDER 1ST DEGREE - FELONY MURDER", "FC"},
            {"MURDER 2ND DEGREE", "FL"},
            {"MURDER 3RD DEGREE", "F2"},
            {"ATTEMPTED MURDER 1ST DEGREE", "F1", "13A", "04"},
            {"ATTEMPTED MURDER 2ND DEGREE", "F1", "13A", "04"},
        }},
        {"782.07", "CRIM", "0912", "01A", "09A", {"VIOLENT"}, false, {
            {"MANSLAUGHTER", "F2"},
            {"MANSLAUGHTER BY CULPABLE NEGLIGENCE", "F2", "09B", "01B"},
            {"AGGRAVATED MANSLAUGHTER OF A CHILD", "F1"},
            {"AGGRAVATED MANSLAUGHTER OF ELDERLY", "F1"},
        }},
        {"782.071", "CRIM", "0913", "01B", "09B", {"VIOLENT", "TRAFFIC"}, false, {
            {"VEHICULAR HOMICIDE", "F2"},
            {"VEHICULAR HOMICIDE - FAIL TO RENDER AID", "F1"},
        }},
        // Assault and battery.
        {"784.011", "CRIM", "1399", "08", "13C", {"VIOLENT"}, false, {
            {"ASSAULT", "M2"},
        }},
        {"784.021", "CRIM", "1315", "04", "13A", {"VIOLENT"}, false, {
            {"AGGRAVATED ASSAULT WITH DEADLY WEAPON", "F3"},
            {"AGGRAVATED ASSAULT WITH INTENT TO FELONY", "F3"},
        }},
        {"784.03", "CRIM", "1313", "08", "13B", {"VIOLENT"}, false, {
            {"BATTERY", "M1"},
            {"BATTERY 2ND OR SUBSEQUENT OFFENSE", "F3"},
            {"BATTERY - DOMESTIC VIOLENCE", "M1"},
        }},
        {"784.041", "CRIM", "1313", "04", "13A", {"VIOLENT"}, false, {
            {"FELONY BATTERY", "F3"},
            {"DOMESTIC BATTERY BY STRANGULATION", "F3"},
        }},
        {"784.045", "CRIM", "1315", "04", "13A", {"VIOLENT"}, false, {
            {"AGGRAVATED BATTERY WITH DEADLY WEAPON", "F2"},
            {"AGGRAVATED BATTERY - GREAT BODILY HARM", "F2"},
            {"AGGRAVATED BATTERY ON PREGNANT VICTIM", "F2"},
        }},
        {"784.07", "CRIM", "1314", "04", "13A", {"VIOLENT"}, false, {
            {"ASSAULT ON LAW ENFORCEMENT OFFICER", "M1", "13C", "08"},
            {"BATTERY ON LAW ENFORCEMENT OFFICER", "F3", "13B", "08"},
            {"AGGRAVATED ASSAULT ON LEO", "F2"},
            {"AGGRAVATED BATTERY ON LEO", "F1"},
            {"BATTERY ON FIREFIGHTER OR EMT", "F3", "13B", "08"},
        }},
        {"784.048", "CRIM", "1399", "08", "13C", {"VIOLENT"}, false, {
            {"STALKING", "M1"},
            {"AGGRAVATED STALKING", "F3"},
            {"AGGRAVATED STALKING - VIOLATE INJUNCTION", "F3"},
            {"CYBERSTALKING", "M1"},
        }},
        {"741.31", "CRIM", "5015", "26", "90Z", {"DV"}, false, {
            {"VIOLATE DOMESTIC VIOLENCE INJUNCTION", "M1"},
        }},
        {"784.047", "CRIM", "5015", "26", "90Z", {"DV"}, false, {
            {"VIOLATION OF REPEAT VIOLENCE INJUNCTION", "M1"},
        }},
        // Kidnapping, trafficking, extortion.
        {"787.01", "CRIM", "1099", "26", "100", {"VIOLENT"}, false, {
            {"KIDNAPPING", "FP"},
            {"KIDNAPPING OF CHILD UNDER 13 WITH ABUSE", "FL"},
        }},
        {"787.02", "CRIM", "1099", "26", "100", {"VIOLENT"}, false, {
            {"FALSE IMPRISONMENT", "F3"},
        }},
        {"787.03", "CRIM", "1099", "20", "100", {"CHILD"}, true, {
            {"INTERFERENCE WITH CUSTODY", "F3"},
        }},
        {"787.06", "CRIM", "6499", "26", "64A", {"VIOLENT", "SEX"}, false, {
            {"HUMAN TRAFFICKING - COMMERCIAL SEX", "F1"},
            {"HUMAN TRAFFICKING - LABOR OR SERVICES", "F1", "64B"},
            {"HUMAN TRAFFICKING OF CHILD UNDER 18", "FL"},
        }},
        {"836.05", "CRIM", "2199", "26", "210", {"VIOLENT"}, false, {
            {"EXTORTION", "F2"},
        }},
        // Sex offenses.
        {"794.011", "CRIM", "1199", "02", "11A", {"SEX", "VIOLENT"}, false, {
            {"SEXUAL BATTERY", "F2"},
            {"SEXUAL BATTERY - FORCE LIKELY TO INJURE", "F1"},
            {"SEXUAL BATTERY - VICTIM UNDER 12", "FC"},
            {"SEXUAL BATTERY - VICTIM 12 TO 17", "FL"},
            {"SEXUAL BATTERY WITH OBJECT", "F1", "11C"},
        }},
        {"794.05", "CRIM", "1199", "17", "36B", {"SEX", "CHILD"}, true, {
            {"UNLAWFUL SEXUAL ACTIVITY WITH MINOR", "F2"},
        }},
        {"800.04", "CRIM", "1199", "17", "11D", {"SEX", "CHILD"}, true, {
            {"LEWD OR LASCIVIOUS MOLESTATION", "F2"},
            {"LEWD OR LASCIVIOUS CONDUCT", "F3"},
            {"LEWD OR LASCIVIOUS EXHIBITION", "F2"},
            {"LEWD OR LASCIVIOUS BATTERY", "F2"},
        }},
        {"826.04", "CRIM", "3699", "17", "36A", {"SEX"}, false, {
            {"INCEST", "F3"},
        }},
        {"796.07", "CRIM", "4099", "16", "40A", {"SEX", "ORDER"}, false, {
            {"PROSTITUTION 1ST OFFENSE", "M2"},
            {"PROSTITUTION 2ND OFFENSE", "M1"},
            {"PROSTITUTION 3RD OR SUBSEQUENT", "F3"},
            {"SOLICITING FOR PROSTITUTION", "M2", "40C"},
            {"LEWDNESS", "M2"},
        }},
        {"796.05", "CRIM", "4099", "16", "40B", {"SEX"}, false, {
            {"DERIVING SUPPORT FROM PROSTITUTION", "F2"},
        }},
        {"827.071", "CRIM", "3799", "17", "370", {"SEX", "CHILD"}, true, {
            {"POSSESSION OF CHILD PORNOGRAPHY", "F3"},
            {"PROMOTING SEXUAL PERFORMANCE BY CHILD", "F2"},
        }},
        {"847.0135", "CRIM", "3799", "17", "370", {"SEX", "CHILD"}, true, {
            {"COMPUTER SOLICITATION OF A CHILD", "F3", "90Z"},
            {"TRAVELING TO MEET A MINOR", "F2", "90Z"},
        }},
        {"810.145", "CRIM", "1199", "17", "90Z", {"SEX"}, false, {
            {"VIDEO VOYEURISM", "F3"},
        }},
        {"810.14", "CRIM", "1199", "17", "90Z", {"SEX"}, false, {
            {"VOYEURISM", "M1"},
        }},
        // Arson and criminal mischief.
        {"806.01", "CRIM", "2004", "09", "200", {"PROPERTY"}, false, {
            {"ARSON 1ST DEGREE - DWELLING", "F1"},
            {"ARSON 2ND DEGREE - STRUCTURE", "F2"},
        }},
        {"806.13", "CRIM", "2999", "14", "290", {"PROPERTY"}, false, {
            {"CRIMINAL MISCHIEF $200 OR LESS", "M2"},
            {"CRIMINAL MISCHIEF OVER $200 UNDER $1000", "M1"},
            {"CRIMINAL MISCHIEF $1000 OR MORE", "F3"},
            {"CRIMINAL MISCHIEF - GRAFFITI", "M2"},
            {"CRIMINAL MISCHIEF - PLACE OF WORSHIP", "F3"},
        }},
        // Burglary and trespass.
        {"810.02", "CRIM", "2202", "05", "220", {"PROPERTY"}, false, {
            {"BURGLARY OF DWELLING", "F2"},
            {"BURGLARY OF OCCUPIED DWELLING", "F2"},
            {"BURGLARY OF UNOCCUPIED STRUCTURE", "F3"},
            {"BURGLARY OF OCCUPIED STRUCTURE", "F2"},
            {"BURGLARY OF UNOCCUPIED CONVEYANCE", "F3"},
            {"BURGLARY OF OCCUPIED CONVEYANCE", "F2"},
            {"BURGLARY WITH ASSAULT OR BATTERY", "FP"},
            {"BURGLARY WHILE ARMED", "FP"},
            {"BURGLARY DURING STATE OF EMERGENCY", "F1", nullptr, nullptr, true},
        }},
        {"810.06", "CRIM", "2299", "26", "90Z", {"PROPERTY"}, false, {
            {"POSSESSION OF BURGLARY TOOLS", "F3"},
        }},
        {"810.08", "CRIM", "5707", "26", "90J", {"ORDER"}, false, {
            {"TRESPASS IN STRUCTURE OR CONVEYANCE", "M2"},
            {"TRESPASS IN OCCUPIED STRUCTURE", "M1"},
            {"ARMED TRESPASS IN STRUCTURE", "F3"},
        }},
        {"810.09", "CRIM", "5707", "26", "90J", {"ORDER"}, false, {
            {"TRESPASS ON PROPERTY AFTER WARNING", "M1"},
            {"TRESPASS ON PROPERTY OTHER THAN STRUCT", "M2"},
            {"TRESPASS ON CONSTRUCTION SITE", "F3"},
        }},
        {"810.097", "CRIM", "5707", "26", "90J", {"ORDER", "CHILD"}, true, {
            {"TRESPASS ON SCHOOL GROUNDS", "M2"},
        }},
        // Theft, robbery, stolen property.
        {"812.014", "CRIM", "2399", "06", "23H", {"PROPERTY"}, false, {
            {"PETIT THEFT LESS THAN $100", "M2"},
            {"PETIT THEFT $100 TO $750", "M1"},
            {"PETIT THEFT 3RD OR SUBSEQUENT", "F3"},
            {"GRAND THEFT $750 TO $20000", "F3"},
            {"GRAND THEFT $20000 TO $100000", "F2"},
            {"GRAND THEFT $100000 OR MORE", "F1"},
            {"GRAND THEFT OF MOTOR VEHICLE", "F3", "240", "07"},
            {"GRAND THEFT OF FIREARM", "F3"},
            {"GRAND THEFT FROM PERSON 65 OR OLDER", "F3"},
            {"GRAND THEFT FROM DWELLING", "F3", "23D"},
            {"THEFT FROM VEHICLE", "M1", "23F"},
            {"THEFT OF VEHICLE PARTS", "M1", "23G"},
            {"THEFT BY EMPLOYEE", "F3", "270", "12"},
            {"PICKPOCKETING", "M1", "23A"},
            {"THEFT FROM COIN-OPERATED MACHINE", "M1", "23E"},
            {"PETIT THEFT LESS THAN $300 (FORMER LAW)", "M1", nullptr, nullptr, true},
        }},
        {"812.015", "CRIM", "2308", "06", "23C", {"PROPERTY"}, false, {
            {"RETAIL THEFT LESS THAN $750", "M1"},
            {"RETAIL THEFT $750 OR MORE", "F3"},
            {"RETAIL THEFT - ANTI-SHOPLIFTING DEVICE", "F3"},
            {"RETAIL THEFT - FARM THEFT", "F3", nullptr, nullptr, true},
        }},
        {"812.13", "CRIM", "1299", "03", "120", {"VIOLENT", "PROPERTY"}, false, {
            {"ROBBERY WITH FIREARM", "FP"},
            {"ROBBERY WITH DEADLY WEAPON", "FP"},
            {"ROBBERY WITHOUT WEAPON", "F2"},
            {"ROBBERY - HOME INVASION", "FP"},
        }},
        {"812.131", "CRIM", "2399", "06", "23B", {"PROPERTY"}, false, {
            {"ROBBERY BY SUDDEN SNATCHING", "F3"},
            {"ROBBERY BY SUDDEN SNATCHING - ARMED", "F2"},
        }},
        {"812.133", "CRIM", "1299", "03", "120", {"VIOLENT", "PROPERTY"}, false, {
            {"CARJACKING", "FP"},
            {"CARJACKING WITH FIREARM", "FL"},
        }},
        {"812.019", "CRIM", "2804", "13", "280", {"PROPERTY"}, false, {
            {"DEALING IN STOLEN PROPERTY", "F2"},
            {"TRAFFICKING IN STOLEN PROPERTY", "F1"},
        }},
        {"812.022", "CRIM", "2804", "13", "280", {"PROPERTY"}, false, {
            {"POSSESSION OF ALTERED PROPERTY", "M1"},
        }},
        {"812.155", "CRIM", "2399", "06", "23H", {"PROPERTY"}, false, {
            {"FAIL TO RETURN HIRED PROPERTY", "M2"},
            {"FAIL TO RETURN HIRED PROPERTY $300+", "F3"},
        }},
        // Fraud and forgery.
        {"817.034", "CRIM", "2699", "11", "26A", {"FRAUD"}, false, {
            {"ORGANIZED FRAUD LESS THAN $20000", "F3"},
            {"ORGANIZED FRAUD $20000 TO $50000", "F2"},
            {"ORGANIZED FRAUD $50000 OR MORE", "F1"},
            {"COMMUNICATIONS FRAUD", "F3", "26E"},
        }},
        {"817.568", "CRIM", "2699", "11", "26F", {"FRAUD"}, false, {
            {"CRIMINAL USE OF PERSONAL ID INFO", "F3"},
            {"CRIMINAL USE OF ID INFO $5000 OR MORE", "F2"},
            {"CRIMINAL USE OF ID INFO - DECEASED", "F3"},
        }},
        {"817.61", "CRIM", "2699", "11", "26B", {"FRAUD"}, false, {
            {"FRAUD USE CREDIT CARD TWICE OR LESS", "M1"},
            {"FRAUD USE CREDIT CARD MORE THAN TWICE", "F3"},
        }},
        {"817.60", "CRIM", "2699", "11", "26B", {"FRAUD"}, false, {
            {"THEFT OF CREDIT CARD", "F3"},
        }},
        {"817.02", "CRIM", "2699", "11", "26C", {"FRAUD"}, false, {
            {"OBTAIN PROPERTY BY FALSE PERSONATION", "F3"},
        }},
        {"817.234", "CRIM", "2699", "11", "26A", {"FRAUD"}, false, {
            {"INSURANCE FRAUD", "F3"},
        }},
        {"414.39", "CRIM", "2699", "11", "26D", {"FRAUD"}, false, {
            {"PUBLIC ASSISTANCE FRAUD", "F3"},
        }},
        {"832.05", "CRIM", "2699", "11", "26A", {"FRAUD"}, false, {
            {"WORTHLESS CHECK LESS THAN $150", "M2"},
            {"WORTHLESS CHECK $150 OR MORE", "F3"},
        }},
        {"831.01", "CRIM", "2589", "10", "250", {"FRAUD"}, false, {
            {"FORGERY", "F3"},
        }},
        {"831.02", "CRIM", "2589", "10", "250", {"FRAUD"}, false, {
            {"UTTERING FORGED INSTRUMENT", "F3"},
        }},
        {"831.09", "CRIM", "2589", "10", "250", {"FRAUD"}, false, {
            {"UTTERING FORGED BILLS", "F3"},
        }},
        {"815.06", "CRIM", "2699", "26", "26G", {"FRAUD"}, false, {
            {"OFFENSE AGAINST COMPUTER USERS", "F3"},
            {"OFFENSE AGAINST COMPUTER USERS - DAMAGE", "F2"},
        }},
        {"843.08", "CRIM", "2699", "26", "26C", {"FRAUD", "ORDER"}, false, {
            {"FALSE PERSONATION OF OFFICER", "F3"},
        }},
        {"838.015", "CRIM", "5199", "26", "510", {"ORDER"}, false, {
            {"BRIBERY", "F2"},
        }},
        // Weapons.
        {"790.01", "CRIM", "5212", "15", "520", {"WEAPON"}, false, {
            {"CARRYING CONCEALED WEAPON", "M1"},
            {"CARRYING CONCEALED FIREARM", "F3"},
        }},
        {"790.10", "CRIM", "5299", "15", "520", {"WEAPON"}, false, {
            {"IMPROPER EXHIBITION OF WEAPON", "M1"},
        }},
        {"790.15", "CRIM", "5299", "15", "520", {"WEAPON"}, false, {
            {"DISCHARGING FIREARM IN PUBLIC", "M1"},
            {"DISCHARGING FIREARM FROM VEHICLE", "F2"},
        }},
        {"790.19", "CRIM", "5299", "15", "520", {"WEAPON", "VIOLENT"}, false, {
            {"SHOOTING INTO OCCUPIED DWELLING", "F2"},
            {"SHOOTING INTO OCCUPIED VEHICLE", "F2"},
        }},
        {"790.22", "CRIM", "5299", "15", "520", {"WEAPON", "CHILD"}, true, {
            {"MINOR IN POSSESSION OF FIREARM", "M1"},
            {"ADULT ALLOWING MINOR FIREARM ACCESS", "M2"},
        }},
        {"790.23", "CRIM", "5212", "15", "520", {"WEAPON"}, false, {
            {"POSSESSION OF FIREARM BY FELON", "F2"},
            {"POSSESSION OF AMMUNITION BY FELON", "F2"},
            {"POSSESSION OF WEAPON BY FELON", "F2"},
        }},
        {"790.163", "CRIM", "5299", "26", "90Z", {"WEAPON", "ORDER"}, false, {
            {"FALSE REPORT OF BOMB OR EXPLOSIVE", "F2"},
        }},
        // Drugs.
        {"893.13", "CRIM", "3599", "18", "35A", {"DRUG"}, false, {
            {"POSSESSION OF CANNABIS 20 GRAMS OR LESS", "M1"},
            {"POSSESSION OF CANNABIS OVER 20 GRAMS", "F3"},
            {"POSSESSION OF COCAINE", "F3"},
            {"POSSESSION OF HEROIN", "F3"},
            {"POSSESSION OF METHAMPHETAMINE", "F3"},
            {"POSSESSION OF FENTANYL", "F3"},
            {"POSSESSION OF CONTROLLED SUBSTANCE", "F3"},
            {"POSSESSION OF RX DRUG WITHOUT RX", "F3"},
            {"SALE OF CANNABIS", "F3"},
            {"SALE OF COCAINE", "F2"},
            {"SALE OF HEROIN", "F2"},
            {"SALE OF DRUGS WITHIN 1000 FT OF SCHOOL", "F1"},
            {"POSSESSION WITH INTENT TO SELL COCAINE", "F2"},
            {"POSSESSION W/ INTENT TO SELL CANNABIS", "F3"},
            {"MANUFACTURE OF CONTROLLED SUBSTANCE", "F2"},
            {"CULTIVATION OF CANNABIS", "F3"},
            {"DELIVERY OF CANNABIS NO CONSIDERATION", "M1"},
            {"OBTAIN CONTROLLED SUBSTANCE BY FRAUD", "F3"},
            {"POSSESSION OF CANNABIS - MINOR", "M1", nullptr, nullptr, true},
        }},
        {"893.135", "CRIM", "3599", "18", "35A", {"DRUG"}, false, {
            {"TRAFFICKING IN COCAINE 28-200 GRAMS", "F1"},
            {"TRAFFICKING IN COCAINE 200-400 GRAMS", "F1"},
            {"TRAFFICKING IN CANNABIS 25-2000 LBS", "F1"},
            {"TRAFFICKING IN FENTANYL 4-14 GRAMS", "F1"},
            {"TRAFFICKING IN OXYCODONE 7-14 GRAMS", "F1"},
            {"TRAFFICKING IN METHAMPHETAMINE 14-28 G", "F1"},
            {"TRAFFICKING IN HEROIN 4-14 GRAMS", "F1"},
        }},
        {"893.147", "CRIM", "3550", "18", "35B", {"DRUG"}, false, {
            {"POSSESSION OF DRUG PARAPHERNALIA", "M1"},
            {"DELIVERY OF DRUG PARAPHERNALIA", "F3"},
            {"DELIVERY OF PARAPHERNALIA TO MINOR", "F2"},
        }},
        {"893.1351", "CRIM", "3599", "18", "35A", {"DRUG"}, false, {
            {"OWNING PLACE FOR TRAFFICKING", "F2"},
            {"OWNING PLACE FOR MANUFACTURING", "F1"},
        }},
        // Children and family.
        {"827.03", "CRIM", "3899", "20", "13B", {"CHILD", "VIOLENT"}, true, {
            {"CHILD ABUSE", "F3"},
            {"AGGRAVATED CHILD ABUSE", "F1", "13A", "04"},
            {"CHILD NEGLECT", "F3", "90F"},
            {"CHILD NEGLECT - GREAT BODILY HARM", "F2", "90F"},
        }},
        {"827.04", "CRIM", "3899", "20", "90F", {"CHILD"}, true, {
            {"CONTRIBUTING TO DELINQUENCY OF MINOR", "M1"},
        }},
        {"827.06", "CRIM", "3899", "20", "90F", {"CHILD"}, false, {
            {"NONSUPPORT OF DEPENDENTS", "M1"},
        }},
        {"825.102", "CRIM", "1313", "08", "13B", {"VIOLENT"}, false, {
            {"ABUSE OF ELDERLY OR DISABLED ADULT", "F3"},
            {"AGGRAVATED ABUSE OF ELDERLY ADULT", "F1", "13A", "04"},
            {"NEGLECT OF ELDERLY OR DISABLED ADULT", "F3", "90Z", "26"},
        }},
        // Public order and alcohol.
        {"856.011", "CRIM", "4199", "23", "90C", {"ALCOHOL", "ORDER"}, false, {
            {"DISORDERLY INTOXICATION", "M2"},
        }},
        {"856.015", "CRIM", "4199", "22", "90G", {"ALCOHOL", "CHILD"}, false, {
            {"OPEN HOUSE PARTY", "M2"},
            {"OPEN HOUSE PARTY - SERIOUS INJURY", "M1"},
        }},
        {"877.03", "CRIM", "5399", "24", "90C", {"ORDER"}, false, {
            {"DISORDERLY CONDUCT", "M2"},
        }},
        {"870.01", "CRIM", "5399", "24", "90C", {"ORDER", "VIOLENT"}, false, {
            {"AFFRAY", "M1"},
            {"RIOT", "F3"},
            {"AGGRAVATED RIOT", "F2"},
        }},
        {"856.021", "CRIM", "5399", "28", "90B", {"ORDER"}, false, {
            {"LOITERING OR PROWLING", "M2"},
        }},
        {"877.22", "NTRF", "5399", "28", "90B", {"ORDER", "CHILD"}, true, {
            {"JUVENILE CURFEW VIOLATION", "NN"},
        }},
        {"562.111", "CRIM", "4104", "22", "90G", {"ALCOHOL"}, true, {
            {"POSSESSION OF ALCOHOL UNDER 21", "M2"},
            {"POSSESSION OF ALCOHOL UNDER 21 - 2ND", "M1"},
        }},
        {"562.11", "CRIM", "4104", "22", "90G", {"ALCOHOL", "CHILD"}, true, {
            {"SELLING ALCOHOL TO PERSON UNDER 21", "M2"},
            {"SELLING ALCOHOL UNDER 21 - 2ND OFFENSE", "M1"},
        }},
        {"562.12", "CRIM", "4104", "22", "90G", {"ALCOHOL"}, false, {
            {"SALE OF ALCOHOL WITHOUT LICENSE", "M2"},
        }},
        {"849.08", "CRIM", "3999", "19", "39A", {"ORDER"}, false, {
            {"GAMBLING", "M2"},
        }},
        {"849.01", "CRIM", "3999", "19", "39B", {"ORDER"}, false, {
            {"KEEPING A GAMBLING HOUSE", "F3"},
        }},
        {"849.15", "CRIM", "3999", "19", "39C", {"ORDER"}, false, {
            {"POSSESSION OF SLOT MACHINE", "M2"},
        }},
        {"849.14", "CRIM", "3999", "19", "39D", {"ORDER"}, false, {
            {"BRIBING OR TAMPERING WITH SPORTS EVENT", "F3"},
        }},
        // Obstruction and court orders.
        {"843.01", "CRIM", "4801", "08", "13B", {"VIOLENT"}, false, {
            {"RESISTING OFFICER WITH VIOLENCE", "F3"},
        }},
        {"843.02", "CRIM", "4801", "26", "90Z", {"ORDER"}, false, {
            {"RESISTING OFFICER WITHOUT VIOLENCE", "M1"},
        }},
        {"843.15", "CRIM", "5012", "26", "90Z", {"ORDER"}, false, {
            {"FAILURE TO APPEAR - FELONY", "F3"},
            {"FAILURE TO APPEAR - MISDEMEANOR", "M1"},
        }},
        {"837.05", "CRIM", "4899", "26", "90Z", {"ORDER"}, false, {
            {"FALSE REPORT OF CRIME", "M1"},
            {"FALSE REPORT OF CAPITAL FELONY", "F3"},
        }},
        {"901.36", "CRIM", "4899", "26", "90Z", {"ORDER"}, false, {
            {"GIVING FALSE NAME TO LEO", "M1"},
        }},
        {"914.22", "CRIM", "4899", "26", "90Z", {"ORDER"}, false, {
            {"TAMPERING WITH WITNESS", "F3"},
        }},
        {"918.13", "CRIM", "4899", "26", "90Z", {"ORDER"}, false, {
            {"TAMPERING WITH EVIDENCE", "F3"},
        }},
        {"948.06", "PROB", "5011", "26", "90Z", {"ORDER"}, false, {
            {"VIOLATION OF PROBATION - FELONY", "F3"},
            {"VIOLATION OF PROBATION - MISDEMEANOR", "M1"},
            {"VIOLATION OF COMMUNITY CONTROL", "F3"},
        }},
        {"901.02", "WARR", "5005", "26", "90Z", {"ORDER"}, false, {
            {"OUT OF COUNTY WARRANT", "F3"},
            {"OUT OF STATE FUGITIVE WARRANT", "F3", nullptr, nullptr, true},
        }},
        // Animals.
        {"828.12", "CRIM", "7299", "26", "720", {"VIOLENT"}, false, {
            {"ANIMAL CRUELTY", "M1"},
            {"AGGRAVATED ANIMAL CRUELTY", "F3"},
        }},
        {"828.122", "CRIM", "7299", "26", "720", {"VIOLENT"}, false, {
            {"ANIMAL FIGHTING OR BAITING", "F3"},
        }},
        // City ordinances.
        {"ORD.604", "ORD", "7399", "24", "90C", {"ORDER"}, false, {
            {"NOISE ORDINANCE VIOLATION", "M2"},
            {"NOISE ORDINANCE - AMPLIFIED SOUND", "M2"},
        }},
        {"ORD.612", "ORD", "4199", "22", "90G", {"ALCOHOL", "ORDER"}, false, {
            {"OPEN CONTAINER IN PUBLIC PLACE", "M2"},
            {"CONSUMING ALCOHOL ON PUBLIC BEACH", "M2"},
        }},
        {"ORD.701", "ORD", "7399", "26", "90Z", {"ORDER"}, false, {
            {"ANIMAL AT LARGE", "M2"},
            {"DOG WITHOUT CURRENT LICENSE TAG", "M2"},
        }},
        {"ORD.1005", "ORD", "7399", "25", "90B", {"ORDER"}, false, {
            {"CAMPING IN PUBLIC PARK", "M2"},
            {"PARK AFTER HOURS", "M2"},
            {"PANHANDLING IN ROADWAY", "M2", nullptr, nullptr, true},
        }},
    };
    // The reference stays valid because the vector is static.
    return statutes;
}
// clang-format on

struct TLevel {
    // Matched by LevelOf against TVariant::Level with an exact string compare.
    const char* Code;
    // Goes into the charge's long description, between the text and the legal reference.
    const char* Name;
    int Bond;  // the agency's default bond for the level, whole dollars
};
// Capital, life and noncriminal levels carry a bond of zero.
const std::vector<TLevel> Levels = {
    {"FC", "CAPITAL FELONY", 0},
    {"FL", "LIFE FELONY", 0},
    {"FP", "FELONY 1ST DEGREE PUNISHABLE BY LIFE", 100000},
    {"F1", "FELONY 1ST DEGREE", 50000},
    {"F2", "FELONY 2ND DEGREE", 15000},
    {"F3", "FELONY 3RD DEGREE", 5000},
    {"M1", "MISDEMEANOR 1ST DEGREE", 1000},
    {"M2", "MISDEMEANOR 2ND DEGREE", 500},
    {"NN", "NONCRIMINAL INFRACTION", 0},
};

// Linear search by exact string; "F3", for instance, gives a bond of 5000. A code missing from
// Levels throws std::logic_error, and the charges loaded before that one stay written.
const TLevel& LevelOf(const char* Code) {
    for (const TLevel& level : Levels)
        if (qstrcmp(level.Code, Code) == 0)
            return level;
    // The message names the bad code, as in "unknown demo charge level F4".
    throw std::logic_error(std::string("unknown demo charge level ") + Code);
}

// The statute pattern "aaa.aaaa.aaaa": chapter, section padded to four digits, charge sequence.
QString ChargeNumber(const QString& Statute, int Sequence) {
    // Only the first two dot-separated parts count: "316.193" gives chapter "316" and section
    // "193".
    const QString chapter = Statute.section(u'.', 0, 0);
    // leftJustified pads on the right, so "193" becomes "1930" and "03" becomes "0300". A
    // four-digit section such as "1935" stays as it is, and a longer one is not cut. Two statutes
    // whose sections pad to the same text, such as "784.03" and "784.030", would share charge
    // numbers.
    const QString section = Statute.section(u'.', 1, 1).leftJustified(4, u'0');
    // The sequence is padded on the left, so "316.193" with sequence 2 gives 316.1930.0002.
    return chapter + u'.' + section + u'.' + QString::number(Sequence).rightJustified(4, u'0');
}

// "ORD.604" gives CITY CODE SEC. 604, because mid(4) drops the ORD. prefix; "316.193" gives F.S.
// 316.193.
QString LegalReference(const QString& Statute) {
    return Statute.startsWith(QLatin1String("ORD.")) ? QStringLiteral("CITY CODE SEC. ") + Statute.mid(4)
                                                     : QStringLiteral("F.S. ") + Statute;
}

// The bracketed placeholders stay in the text as written; LoadCharge stores this template only for
// felonies and stores null otherwise.
QString ArrestTemplate(const QString& Text, const QString& Statute) {
    return QStringLiteral(
               "ON [DATE] AT APPROXIMATELY [TIME] HOURS, AT [LOCATION], THE DEFENDANT DID COMMIT THE "
               "OFFENSE OF %1, CONTRARY TO %2.\n\nPROBABLE CAUSE: [NARRATIVE OF FACTS ESTABLISHING "
               "EACH ELEMENT OF THE OFFENSE].")
        .arg(Text, LegalReference(Statute));
}

// Writes the demo rows step by step through one connection and keeps the violation type keys from
// LoadViolationTypes for LoadCharges.
class TDemoLoader {
public:
    // Holds only a reference, so the connection must outlive the loader; LoadDemoData creates the
    // loader for a single Run.
    explicit TDemoLoader(TMSConnection& Connection) : FConnection(Connection) {}

    // The order is required. LoadCharges looks up the keys made by LoadViolationTypes, and its
    // link statements select the code and category rows loaded before it; a charge linked earlier
    // would silently get no code or category rows. An exception ends the run and leaves the
    // earlier steps' rows in place.
    void Run() {
        LoadAgency();
        LoadCodes(UcrCodes, 1);
        LoadCodes(NibrsCodes, 2);
        LoadCategories();
        LoadViolationTypes();
        LoadCharges();
    }

private:
    // Every statement goes through here with named parameters; LoadAgency relies on one name being
    // bound in two places, as :State is.
    void Exec(const QString& Sql, const QVariantMap& Params) { FConnection.ExecSQL(Sql, Params); }

    // The agency is marked primary and its ORG_STATEA and mailing state are DemoState. Code that
    // reads the primary agency's state, such as the charge import, therefore finds the state that
    // the codes below are loaded for.
    void LoadAgency() {
        Exec(
            QStringLiteral(
                "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG, ORG_COUNTY, ORG_STATE, "
                "ORG_STATEA, ORG_HEAD, ORG_TITLE, ORG_ADD, ORG_CITY, ORG_ZIP, ORG_MADD, ORG_MCITY, "
                "ORG_MSTATE, ORG_MZIP, ORG_PHONE, ORI, Pop_Served, UseNIBRS, ServerKey) VALUES "
                "(:Key, TRUE, 'CHPD', 'CORAL HAVEN POLICE DEPARTMENT', 'MARLIN COUNTY', 'FLORIDA', "
                ":State, 'SAMPLE CHIEF', 'CHIEF OF POLICE', '100 HARBOR WAY', 'CORAL HAVEN', '32999', "
                "'P.O. BOX 100', 'CORAL HAVEN', :State, '32999', '(555) 010-0100', 'FL0999900', 48500, TRUE, "
                ":ServerKey)"),
            {{QStringLiteral("Key"), NewUniqueKey()},
             {QStringLiteral("State"), QString::fromLatin1(DemoState)},
             {QStringLiteral("ServerKey"), NewUniqueKey()}});
        // A single area code row with a fresh key.
        Exec(QStringLiteral("INSERT INTO AREACODE (AREACODE, UniqueKey) VALUES ('555', :Key)"),
             {{QStringLiteral("Key"), NewUniqueKey()}});
        // Four divisions, each tied to the agency by its abbreviation CHPD rather than by a key.
        for (const char* division : {"PATROL", "INVESTIGATIONS", "ADMINISTRATION", "COMMUNICATIONS"})
            Exec(QStringLiteral("INSERT INTO CFGDivisions (DIVISION, ORG_ABBREV, UNIQUEKEY) "
                                "VALUES (:Division, 'CHPD', :Key)"),
                 {{QStringLiteral("Division"), QString::fromLatin1(division)},
                  {QStringLiteral("Key"), NewUniqueKey()}});
        // Three JuvenileAges settings, each with the value 18, under the identifiers S, V and
        // General.
        for (const char* ident : {"S", "V", "General"})
            Exec(QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                                "VALUES ('JuvenileAges', :Ident, '18', :Key)"),
                 {{QStringLiteral("Ident"), QString::fromLatin1(ident)},
                  {QStringLiteral("Key"), NewUniqueKey()}});
        // One row naming the levels of geographic area for law, fire and EMS.
        Exec(QStringLiteral(
                 "INSERT INTO CfgGeoAreaNames (GEO_PRIMARY_NAME, GEO_LAW_SUB1_NAME, GEO_LAW_SUB2_NAME, "
                 "GEO_LAW_SUB3_NAME, GEO_FIRE_SUB1_NAME, GEO_FIRE_SUB2_NAME, GEO_FIRE_SUB3_NAME, "
                 "GEO_EMS_SUB1_NAME, GEO_EMS_SUB2_NAME, GEO_EMS_SUB3_NAME, UniqueKey) VALUES "
                 "('ZONE', 'DISTRICT', 'GRID', 'BEAT', 'FIRE DISTRICT', 'STATION', 'FIRE GRID', "
                 "'EMS DISTRICT', 'EMS STATION', 'EMS GRID', :Key)"),
             {{QStringLiteral("Key"), NewUniqueKey()}});
    }

    // One row per code, tagged with TypeID (Run passes 1 for UcrCodes and 2 for NibrsCodes) and
    // with DemoState. CodeID is not given here; LinkCode reads it back from the stored row.
    void LoadCodes(const std::vector<TCode>& Codes, int TypeID) {
        for (const TCode& code : Codes)
            Exec(
                QStringLiteral("INSERT INTO CfgUcrNibrsChoices (Code, Description, TypeID, STATE, UniqueKey) "
                               "VALUES (:Code, :Description, :TypeID, :State, :Key)"),
                {{QStringLiteral("Code"), QString::fromLatin1(code.Code)},
                 {QStringLiteral("Description"), QString::fromLatin1(code.Description)},
                 {QStringLiteral("TypeID"), TypeID},
                 {QStringLiteral("State"), QString::fromLatin1(DemoState)},
                 {QStringLiteral("Key"), NewUniqueKey()}});
    }

    // Priority counts up from 1 in list order; the category's Key is not stored, only its
    // description and Include flag.
    void LoadCategories() {
        int priority = 0;
        for (const TCategory& category : Categories)
            Exec(QStringLiteral("INSERT INTO CfgChoices (GroupID, Priority, LongDescr, Include, UniqueKey) "
                                "VALUES (:GroupID, :Priority, :LongDescr, :Include, :Key)"),
                 {{QStringLiteral("GroupID"), CrimeCategoryGroup},
                  {QStringLiteral("Priority"), ++priority},
                  {QStringLiteral("LongDescr"), QString::fromLatin1(category.Description)},
                  {QStringLiteral("Include"), category.Include},
                  {QStringLiteral("Key"), NewUniqueKey()}});
    }

    // Each type gets a fresh key, used both as the row's UniqueKey and as the value kept in
    // FViolationTypeKeys under the type's code. SortOrder counts 1 to 6 in list order.
    void LoadViolationTypes() {
        int sortOrder = 0;
        for (const TViolationType& type : ViolationTypes) {
            const QString key = NewUniqueKey();
            // A duplicate code in ViolationTypes would replace the earlier key here, so charges
            // would point only at the later row.
            FViolationTypeKeys.insert(QString::fromLatin1(type.Code), key);
            Exec(QStringLiteral("INSERT INTO CfgViolationTypes (UniqueKey, Description, Include, SortOrder) "
                                "VALUES (:Key, :Description, :Include, :SortOrder)"),
                 {{QStringLiteral("Key"), key},
                  {QStringLiteral("Description"), QString::fromLatin1(type.Description)},
                  {QStringLiteral("Include"), type.Include},
                  {QStringLiteral("SortOrder"), ++sortOrder}});
        }
    }

    // The sequence restarts at 1 for each statute, so the ten variants of "316.193" become
    // 316.1930.0001 to 316.1930.0010.
    void LoadCharges() {
        for (const TStatute& statute : Statutes()) {
            int sequence = 0;
            for (const TVariant& variant : statute.Variants) LoadCharge(statute, variant, ++sequence);
        }
    }

    // Inserts one FSS_AFIS row and then its link rows, which must come after it because they find
    // the charge by its UNIQUEKEY. For DUI 1ST OFFENSE as sequence 1 of 316.193, this gives FSN
    // 316.1930.0001, REF_NUM 316.193, ACL M, ACD 2 and bond 500. The description is DUI 1ST
    // OFFENSE - MISDEMEANOR 2ND DEGREE (F.S. 316.193), SHOWUCM is true, and there is no template.
    void LoadCharge(const TStatute& Statute, const TVariant& Variant, int Sequence) {
        const QString number = QString::fromLatin1(Statute.Number);
        const QString text = QString::fromLatin1(Variant.Text);
        // Looked up first, so an unknown level throws before any row of this charge is written.
        const TLevel& level = LevelOf(Variant.Level);
        // FC and FL count as felonies too, so murder and life-felony charges also get an arrest
        // template.
        const bool felony = Variant.Level[0] == 'F';
        const QString type = QString::fromLatin1(Statute.Type);
        // SHOWUCM is set for exactly these three violation codes, ORD included.
        const bool traffic = type == u"CTRF" || type == u"NTRF" || type == u"ORD";
        // This key ties the code and category rows to the charge.
        const QString key = NewUniqueKey();
        Exec(
            QStringLiteral(
                "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, "
                "VIOLATIONCODE, FK_ViolationType, BONDAMT, INACTIVE, SHOWUCM, CHARGE_TEMPLATE_ARREST) VALUES "
                "(:Key, :FSN, :Ref, :AON, :ACL, :ACD, :JUV, :Text, :Description, :ViolationCode, "
                ":ViolationType, :Bond, :Inactive, :ShowUCM, :Template)"),
            {{QStringLiteral("Key"), key},
             {QStringLiteral("FSN"), ChargeNumber(number, Sequence)},
             {QStringLiteral("Ref"), number},
             {QStringLiteral("AON"), QString::fromLatin1(Statute.Aon)},
             {QStringLiteral("ACL"), QString(QChar::fromLatin1(Variant.Level[0]))},
             {QStringLiteral("ACD"), QString(QChar::fromLatin1(Variant.Level[1]))},
             {QStringLiteral("JUV"), Statute.Juvenile ? QStringLiteral("J") : QStringLiteral("N")},
             {QStringLiteral("Text"), text},
             {QStringLiteral("Description"), text + QStringLiteral(" - ") + QString::fromLatin1(level.Name) +
                                                 QStringLiteral(" (") + LegalReference(number) + u')'},
             {QStringLiteral("ViolationCode"), type},
             {QStringLiteral("ViolationType"), FViolationTypeKeys.value(type)},
             {QStringLiteral("Bond"), level.Bond},
             {QStringLiteral("Inactive"), Variant.Inactive},
             {QStringLiteral("ShowUCM"), traffic},
             {QStringLiteral("Template"), felony ? QVariant(ArrestTemplate(text, number)) : QVariant()}});
        // A variant's own code replaces the statute's: ATTEMPTED MURDER 1ST DEGREE under 782.04
        // links UCR 04 instead of 01A.
        LinkCode(key, Variant.Ucr ? Variant.Ucr : Statute.Ucr, 1);
        // The same variant links NIBRS 13A instead of 09A.
        LinkCode(key, Variant.Nibrs ? Variant.Nibrs : Statute.Nibrs, 2);
        // One category row per key of the statute, the same for every variant of it.
        for (const char* category : Statute.CategoryKeys) LinkCategory(key, category);
    }

    // An INSERT ... SELECT that joins the charge row with the code row, so CodeID and ChargeNum
    // come from the database. When no code matches the code, type and state, nothing is inserted
    // and no error is raised; when several match, each gets its own row.
    void LinkCode(const QString& ChargeKey, const char* Code, int TypeID) {
        Exec(QStringLiteral("INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
                            "SELECT :Key, C.CodeID, F.ChargeNum, C.TypeID "
                            "FROM FSS_AFIS F, CfgUcrNibrsChoices C "
                            "WHERE F.UNIQUEKEY = :ChargeKey AND C.Code = :Code AND C.TypeID = :TypeID "
                            "AND C.STATE = :State"),
             {{QStringLiteral("Key"), NewUniqueKey()},
              {QStringLiteral("ChargeKey"), ChargeKey},
              {QStringLiteral("Code"), QString::fromLatin1(Code)},
              {QStringLiteral("TypeID"), TypeID},
              {QStringLiteral("State"), QString::fromLatin1(DemoState)}});
    }

    // Maps the category key to its description, then inserts by joining the charge with the
    // group's choice of that description. An unknown key throws; a description with no stored
    // choice inserts nothing.
    void LinkCategory(const QString& ChargeKey, const char* CategoryKey) {
        const auto category = std::find_if(Categories.begin(), Categories.end(), [&](const TCategory& c) {
            return qstrcmp(c.Key, CategoryKey) == 0;
        });
        if (category == Categories.end())
            throw std::logic_error(std::string("unknown demo category ") + CategoryKey);
        // ChoiceID and ChargeNum are read from the stored rows rather than known here.
        Exec(QStringLiteral(
                 "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) "
                 "SELECT :Key, F.ChargeNum, C.ChoiceID FROM FSS_AFIS F, CfgChoices C "
                 "WHERE F.UNIQUEKEY = :ChargeKey AND C.GroupID = :GroupID AND C.LongDescr = :LongDescr"),
             {{QStringLiteral("Key"), NewUniqueKey()},
              {QStringLiteral("ChargeKey"), ChargeKey},
              {QStringLiteral("GroupID"), CrimeCategoryGroup},
              {QStringLiteral("LongDescr"), QString::fromLatin1(category->Description)}});
    }

    TMSConnection& FConnection;
    // Maps each violation type code to its CfgViolationTypes key; it is filled by
    // LoadViolationTypes, and value() gives an empty string for a code not present.
    QHash<QString, QString> FViolationTypeKeys;
};

}  // namespace

// Loads the charge tables first and the master data after them; an exception from either step
// propagates to the caller.
void LoadDemoData(TMSConnection& Connection) {
    TDemoLoader(Connection).Run();
    LoadDemoMasterData(Connection);
}
