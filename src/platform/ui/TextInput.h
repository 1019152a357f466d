#pragma once

class QLabel;
class QLineEdit;

// What an edit box makes of the characters typed into it.

// Every letter typed becomes a capital.
void ForceUpperCase(QLineEdit* AEdit);
// Every character shows as one bullet, and nothing typed can be copied out.
void MaskInput(QLineEdit* AEdit);
// The label beside an edit box that says why its text is refused: red, wrapped.
void MarkAsInputReason(QLabel* ALabel);
