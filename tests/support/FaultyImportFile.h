#pragma once

#include <QByteArray>

// A file of charges to import in which a byte that is not UTF-8 (line 3), a
// short line (4), an unknown UCR code of state FL (6) and a quoted field that
// is never closed (7) sit between lines of new charges (2, 5 and 8), which the
// sites of the tests do not hold; UCR code 15 is one of state FL.
inline const QByteArray FaultyImportFile = "FSN,ACL,ACD,BONDAMT,UcrCodes\r\n"
                                           "3.1,F,1,10,15\r\n"
                                           "3.2,F,1,caf\xE9,15\r\n"
                                           "3.3,F\r\n"
                                           "3.4,F,1,,15\r\n"
                                           "3.5,F,1,,99\r\n"
                                           "3.6,F,1,\"12,15\r\n"
                                           "3.7,F,1,1.50,15\r\n";
