#pragma once

class QLineEdit;

// What an edit box makes of the characters typed into it.

// Every letter typed becomes a capital.
void ForceUpperCase(QLineEdit* AEdit);
// Every character shows as one bullet, and nothing typed can be copied out.
void MaskInput(QLineEdit* AEdit);
