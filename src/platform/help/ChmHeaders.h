#pragma once

class QFile;

namespace help {

// Whether the sizes in a compiled help file's headers and in its compression
// settings are ones the reading library can work with. The library trusts
// them: a damaged size makes it allocate gigabytes or divide by zero.
bool HasSaneHeaders(QFile& AFile);

} // namespace help
