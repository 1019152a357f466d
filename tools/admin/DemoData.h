#pragma once

class TMSConnection;

// Fills a migrated site database without agencies with a demo agency (with
// its logo and next-number counters), its code tables and a few hundred
// charges, within the caller's transaction.
// The agency and every name and number of it are invented; the offense codes
// are the public UCR and NIBRS lists.
void LoadDemoData(TMSConnection& Connection);
