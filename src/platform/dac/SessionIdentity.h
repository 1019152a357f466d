#pragma once

#include <QString>
#include <QtGlobal>

// Who works through this process's connections, as the databases' change
// history records it with every change: the login name, the computer and the
// program. One for the process; every connection tells its session (SQLite:
// through the functions chargecfg_user(), chargecfg_computer() and
// chargecfg_program(); PostgreSQL: through the settings chargecfg.user,
// chargecfg.computer and chargecfg.program). SQLite statements also get
// chargecfg_session_login(), the operating-system account the process runs as,
// and chargecfg_history_hash(), with which their history triggers chain rows.
struct TDacSessionIdentity {
    QString UserName;
    QString ComputerName;
    QString ProgramName;
};

// The longest text of each part; a longer one is cut.
inline constexpr int kDacSessionIdentityWidth = 128;

// Makes AUserName the login name of the process's changes; empty gives back
// the operating-system logon name, which stands until somebody logs in.
void SetDacSessionUser(const QString& AUserName);
TDacSessionIdentity DacSessionIdentity();
// A new number with every change of the identity, so that a connection knows
// when its session has to be told again.
quint64 DacSessionIdentityVersion();
