#pragma once

// Kinds of values held by fields and parameters.
enum TFieldType {
    ftUnknown,
    ftString,    // text; a field's Size is its declared width (0 = unbounded)
    ftInteger,   // whole numbers up to 64 bits
    ftFloat,     // approximate and decimal numbers
    ftBoolean,
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob,      // bytes
};
