/*
 * Builds the plain-text error report as one string of titled sections. Each section comes from
 * TSection, which appends an underlined title, "Label: value" lines aligned to one column and
 * indented list lines, then ends with a blank line. BuildReportText joins the fixed sections in a
 * set order. It adds the modules, processes and CPU sections only when the options ask for them,
 * appends the custom lines last and passes the whole text through MaskSecrets.
 * StepsToReproduceSection builds its own section and masks it the same way. The section builders
 * read the machine's and the application's state at the moment they are called.
 */
#include "platform/crash/ReportText.h"

#include "platform/crash/SystemInfo.h"
#include "platform/os/ModuleVersion.h"
#include "platform/os/OsServices.h"
#include "platform/os/VersionInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QStorageInfo>
#include <QWidget>

namespace crash {
namespace {

// MaskSecrets writes this in place of each secret value and keeps the key and separator that come
// before it.
const QString Masked = QStringLiteral("*****");
// Values start at this column. Each label and its colon are padded to 24 characters, so "Name:"
// gets 19 blanks after it. A longer label is not cut, and its value then follows with no blank
// between them.
constexpr int ValueColumn = 24;

// Builds one section: a title line, an underline and "Label: value" lines.
class TSection {
public:
    // The underline has one dash per title character, so "Network" gets seven dashes.
    explicit TSection(const QString& ATitle) : FText(ATitle + QLatin1Char('\n') + QString(ATitle.size(), u'-') + u'\n') {}
    // A value of several lines keeps its later lines under its first.
    TSection& Add(const QString& ALabel, const QString& AValue) {
        // The colon is added before padding, so it counts toward the 24 columns.
        const QString label = ALabel + QLatin1Char(':');
        // An empty value leaves the label alone on its line, where it serves as a heading for the
        // indented lines that AddLines appends next, as with "Stack trace" and "Display".
        if (AValue.isEmpty())
            FText += label + QLatin1Char('\n');
        else
            FText += label.leftJustified(ValueColumn) +
                     QString(AValue).replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(ValueColumn, u' ')) +
                     QLatin1Char('\n');
        // Returning the section lets Add and AddLines be chained in one expression.
        return *this;
    }
    // Each line is indented by two blanks. An empty list adds nothing, so a section such as
    // "Custom data" is then only its title.
    TSection& AddLines(const QStringList& ALines) {
        for (const QString& line : ALines)
            FText += QStringLiteral("  ") + line + QLatin1Char('\n');
        return *this;
    }
    // The extra newline leaves a blank line between sections once their texts are joined.
    QString Text() const { return FText + QLatin1Char('\n'); }

private:
    QString FText;
};

QString DateTimeText(const QDateTime& AWhen) {
    // An invalid time, such as one ParseProcessStartTime could not compute, prints as "unknown"
    // instead of an empty value.
    return AWhen.isValid() ? AWhen.toString(Qt::ISODate) : QStringLiteral("unknown");
}

// The C locale gives the same decimal point and units in every user language. For example, 1536
// bytes reads "1.50 KiB".
QString SizeText(qint64 ABytes) { return QLocale::c().formattedDataSize(ABytes); }

// Lower-case hexadecimal without padding: 255 gives "0xff".
QString Hex(quintptr AValue) { return QStringLiteral("0x") + QString::number(AValue, 16); }

QString KindText(TErrorInfo::TKind AKind) {
    switch (AKind) {
    case TErrorInfo::TKind::Exception:
        return QStringLiteral("unhandled exception");
    case TErrorInfo::TKind::Explicit:
        return QStringLiteral("error handed to the reporter (the program went on)");
    case TErrorInfo::TKind::FatalSignal:
        return QStringLiteral("fatal signal");
    case TErrorInfo::TKind::Hang:
        return QStringLiteral("the user interface stopped responding");
    }
    // Reached only for a value outside the four listed kinds, and it then gives an empty Kind
    // line.
    return {};
}

QString Quoted(const QString& AArgument) {
    // Only a blank triggers quoting: the argument my file becomes "my file", while an argument
    // holding a tab or a quote is written unchanged.
    return AArgument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + AArgument + QLatin1Char('"') : AArgument;
}

// The program the error struck: this process, or the one the error names.
QString ApplicationSection(const TErrorInfo& AError) {
    // A non-empty command line in the error marks an error from another process. Its arguments and
    // start time then come from the error, while the name, version and file date are still read
    // from this program.
    const bool elsewhere = !AError.CommandLine.isEmpty();
    QStringList arguments;
    for (const QString& argument : elsewhere ? AError.CommandLine : QCoreApplication::arguments())
        arguments << Quoted(argument);
    // Read once, then used for both the version and the file date.
    const QString program = os::ProgramFileName();
    return TSection(QStringLiteral("Application"))
        .Add(QStringLiteral("Name"), os::ProgramName())
        .Add(QStringLiteral("Version"), os::TVersionInfo(program).FileVersion())
        .Add(QStringLiteral("Started"), DateTimeText(elsewhere ? AError.ProgramStarted : ProcessStartTime()))
        .Add(QStringLiteral("Command line"), arguments.join(QLatin1Char(' ')))
        .Add(QStringLiteral("Program file date"), DateTimeText(QFileInfo(program).lastModified()))
        .Text();
}

// Address and module fall back to "unknown" when zero or empty, but type and message stay empty
// when the error gives none. The Signal line appears only for fatal signals.
QString ExceptionSection(const TErrorInfo& AError) {
    TSection section(QStringLiteral("Exception"));
    section.Add(QStringLiteral("Kind"), KindText(AError.Kind))
        .Add(QStringLiteral("Date"), DateTimeText(AError.When))
        .Add(QStringLiteral("Address"), AError.Address ? Hex(AError.Address) : QStringLiteral("unknown"))
        .Add(QStringLiteral("Module"), AError.ModuleName.isEmpty() ? QStringLiteral("unknown") : AError.ModuleName)
        .Add(QStringLiteral("Type"), AError.ClassName)
        .Add(QStringLiteral("Message"), AError.Message);
    if (AError.Kind == TErrorInfo::TKind::FatalSignal)
        section.Add(QStringLiteral("Signal"), QString::number(AError.Signal));
    // With no trace, the label carries "not known". Otherwise the label is left empty and heads
    // the frames that AddLines indents below it.
    section.Add(QStringLiteral("Stack trace"), AError.StackTrace.isEmpty() ? QStringLiteral("not known") : QString())
        .AddLines(AError.StackTrace);
    return section.Text();
}

QString WidgetText(const QWidget* AWidget, const QString& AName) {
    if (!AWidget)
        return QStringLiteral("none");
    // The class name comes from the widget's meta-object, so a QMainWindow titled Editor reads:
    // QMainWindow "Editor".
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(AWidget->metaObject()->className()), AName);
}

QString ActiveWindowSection() {
    // Either pointer is null when no window of this application is active or nothing has focus,
    // and WidgetText then prints "none".
    const QWidget* window = QApplication::activeWindow();
    const QWidget* control = QApplication::focusWidget();
    return TSection(QStringLiteral("Active window"))
        .Add(QStringLiteral("Window"), WidgetText(window, window ? window->windowTitle() : QString()))
        .Add(QStringLiteral("Control"), WidgetText(control, control ? control->objectName() : QString()))
        .Text();
}

QString DiskText(const QString& APath) {
    // A path that does not exist or cannot be queried gives an invalid storage, and "unknown" is
    // printed.
    const QStorageInfo disk(APath);
    if (!disk.isValid())
        return QStringLiteral("unknown");
    return QStringLiteral("%1 total, %2 free (%3)")
        .arg(SizeText(disk.bytesTotal()), SizeText(disk.bytesAvailable()), disk.rootPath());
}

QString UpTimeText(qint64 ASeconds) {
    // For example, 90061 seconds is 1 day, 1 hour, 1 minute and 1 second, printed as "1 days
    // 01:01:01". Hours, minutes and seconds are zero-padded to two digits.
    return QStringLiteral("%1 days %2:%3:%4")
        .arg(ASeconds / 86400)
        .arg(ASeconds / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(ASeconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(ASeconds % 60, 2, 10, QLatin1Char('0'));
}

QStringList DisplayLines() {
    QStringList lines;
    // One line per screen, for example "HDMI-1: 1920x1080, 24 bits, 96 dpi", with the logical dpi
    // rounded to a whole number.
    for (const QScreen* screen : QGuiApplication::screens())
        lines << QStringLiteral("%1: %2x%3, %4 bits, %5 dpi")
                     .arg(screen->name())
                     .arg(screen->geometry().width())
                     .arg(screen->geometry().height())
                     .arg(screen->depth())
                     .arg(qRound(screen->logicalDotsPerInch()));
    return lines;
}

QString ComputerSection() {
    // Memory and processor are each read once and then used for two lines.
    const TMemoryStatus memory = MemoryStatus();
    const TProcessor processor = Processor();
    // The "Display" label has an empty value so that it heads the per-screen lines that follow it.
    return TSection(QStringLiteral("Computer"))
        .Add(QStringLiteral("Computer name"), os::ComputerName())
        .Add(QStringLiteral("User name"), os::LogonUserName())
        .Add(QStringLiteral("Total memory"), SizeText(memory.Total))
        .Add(QStringLiteral("Free memory"), SizeText(memory.Free))
        .Add(QStringLiteral("Program disk"), DiskText(QFileInfo(os::ProgramFileName()).absolutePath()))
        .Add(QStringLiteral("Temporary files disk"), DiskText(os::TempFolder()))
        .Add(QStringLiteral("Up time"), UpTimeText(UpTimeSeconds()))
        .Add(QStringLiteral("Processor"), processor.Name)
        .Add(QStringLiteral("Processors"), QString::number(processor.Count))
        .Add(QStringLiteral("Display"), QString())
        .AddLines(DisplayLines())
        .Text();
}

QString OperatingSystemSection() {
    return TSection(QStringLiteral("Operating system"))
        .Add(QStringLiteral("Type"), OperatingSystemName())
        .Add(QStringLiteral("Kernel release"), KernelRelease())
        .Add(QStringLiteral("Kernel build"), KernelBuild())
        .Add(QStringLiteral("Language"), qEnvironmentVariable("LANG", QStringLiteral("not set")))
        .Text();
}

QString NetworkSection() {
    QStringList addresses;
    for (const TNetAddress& address : NetworkAddresses())
        addresses << QStringLiteral("%1: %2 mask %3").arg(address.Interface, address.Address, address.Netmask);
    const QStringList servers = NameServers();
    const QString gateway = DefaultGateway();
    // Missing DNS servers show as "none", since value() returns the default when the list is
    // shorter than the index asked for.
    return TSection(QStringLiteral("Network"))
        .Add(QStringLiteral("Addresses"), addresses.isEmpty() ? QStringLiteral("none") : QString())
        .AddLines(addresses)
        .Add(QStringLiteral("Gateway"), gateway.isEmpty() ? QStringLiteral("none") : gateway)
        .Add(QStringLiteral("First DNS server"), servers.value(0, QStringLiteral("none")))
        .Add(QStringLiteral("Second DNS server"), servers.value(1, QStringLiteral("none")))
        // Whether an address was leased is the network manager's knowledge, not the kernel's.
        .Add(QStringLiteral("DHCP"), QStringLiteral("unknown"))
        .Text();
}

QString ModulesSection() {
    QStringList lines;
    for (const os::TModuleVersion& module : os::ModuleVersions())
        lines << QStringLiteral("%1 %2").arg(module.FullPath.isEmpty() ? module.Name : module.FullPath, module.Version);
    return TSection(QStringLiteral("Modules")).AddLines(lines).Text();
}

QString ProcessesSection() {
    QStringList lines;
    for (const TProcessEntry& process : Processes())
        lines << QStringLiteral("%1 %2").arg(process.Pid, 7).arg(process.Name);
    return TSection(QStringLiteral("Processes")).AddLines(lines).Text();
}

QString CpuSection(const TErrorInfo& AError) {
    // Exceptions and explicit errors come from a throw. Fatal signals and hangs get the other
    // text.
    const bool raisedByProgram =
        AError.Kind == TErrorInfo::TKind::Exception || AError.Kind == TErrorInfo::TKind::Explicit;
    const QString registers = raisedByProgram
        ? QStringLiteral("not available: the program raised this error itself (a C++ throw), so the processor "
                         "state was not saved; the address and stack trace of the throw stand in for it")
        : QStringLiteral("not recorded; the address and stack trace above show where the program was");
    return TSection(QStringLiteral("CPU")).Add(QStringLiteral("Registers"), registers).Text();
}

} // namespace

QString BuildReportText(const TErrorInfo& AError, const TReportOptions& AOptions, const QStringList& ACustomLines) {
    // These six sections always appear, in this order, whatever the options say.
    QString text = ApplicationSection(AError) + ExceptionSection(AError) + ActiveWindowSection() + ComputerSection() +
                   OperatingSystemSection() + NetworkSection();
    if (AOptions.ModulesSection)
        text += ModulesSection();
    if (AOptions.ProcessesSection)
        text += ProcessesSection();
    if (AOptions.CpuSection)
        text += CpuSection(AError);
    // The custom data section is always added, even with no lines, when it is only its title.
    text += TSection(QStringLiteral("Custom data")).AddLines(ACustomLines).Text();
    // Masking runs once over the finished text, so secrets in any section are masked: the command
    // line, the message, the stack or the custom lines.
    return MaskSecrets(text);
}

QString StepsToReproduceSection(const QString& ASteps) {
    // Trimming drops blank lines at the ends. Text that is empty after trimming gives the "(none
    // given)" placeholder, and otherwise each typed line becomes one indented line.
    const QString steps = ASteps.trimmed();
    return MaskSecrets(TSection(QStringLiteral("Steps to reproduce"))
                           .AddLines(steps.isEmpty() ? QStringList{QStringLiteral("(none given)")}
                                                     : steps.split(QLatin1Char('\n')))
                           .Text());
}

// The first pattern keeps the key and its separator and replaces the value. The key is any word
// ending in "password" or "passwd", in any case, or "pwd" at the start of a word. For example,
// "DbPassword = 'abc';x" becomes "DbPassword = *****;x", quotes included in what is replaced.
QString MaskSecrets(const QString& AText) {
    // A value runs to the end of its entry (";") or line; a quoted one to its closing quote.
    // "::" is a C++ scope in a stack frame, not a value.
    static const QRegularExpression named(
        QStringLiteral(R"((\w*pass(?:word|wd)|\bpwd)([ \t]*(?:=|:(?!:))[ \t]*)("[^"\n]*"?|'[^'\n]*'?|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral(R"((\w+://[^/\s:@]*:)[^@\s/]+@)"));
    QString text = AText;
    // The patterns are static, so they are compiled once and reused on every call.
    text.replace(named, QStringLiteral("\\1\\2") + Masked);
    text.replace(userInfo, QStringLiteral("\\1") + Masked + QLatin1Char('@'));
    return text;
}

} // namespace crash
