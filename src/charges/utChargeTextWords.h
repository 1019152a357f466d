#pragma once

#include <QSet>
#include <QString>

class TMSConnection;

// Every word of the agency's charge descriptions and arrest templates, in
// small letters, read in one statement: the words spelling suggestions offer first.
QSet<QString> ReadChargeTextWords(TMSConnection& AConnection);
