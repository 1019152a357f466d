#pragma once

#include "shell/fmSplash.h"

#include <QList>

// The objects start-up creates, in order, with the progress window's step texts.
QList<TVhCreationItem> StartupItems();

// Shows the progress window while the items create their objects, one step each,
// and frees it in every case. An error in an object's creation handler is shown
// and the next step follows; any other error reaches the caller.
void RunStartupSteps(const QList<TVhCreationItem>& AItems);

// The program from start-up to the end of the message loop; returns the exit code.
// An error outside the loop is shown and ends the program with exit code 1.
int RunApplication(const QList<TVhCreationItem>& AItems);

// Whether the program finds its site configuration file; when not, shows why (where
// it looked and how to make a site) as an ordinary error message. Without a site
// there is nothing to run and no settings for error reports, so that is no fault to report.
bool SiteConfigurationFound();
