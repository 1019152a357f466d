#pragma once

// Hands the charge list the about box and the report previews; start-up does
// this before the list window is created.
void SetChargeListHooks();
