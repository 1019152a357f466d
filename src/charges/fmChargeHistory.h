#pragma once

#include "platform/ui/utThemeSupport.h"

#include <memory>

class TMSConnection;
struct TChargeHistoryEntry;
struct TChargeHistoryNames;

namespace Ui {
class TfrmChargeHistory;
}

// Shows the history of one charge, with its codes and categories, newest
// first: when, who (login name, computer, program), and what changed.
class TfrmChargeHistory : public TBvlThemeForm {
    Q_OBJECT
public:
    // AChargeNumber is the charge number users see, for the caption.
    TfrmChargeHistory(TMSConnection& AConnection, int AChargeNum, const QString& AChargeNumber,
                      QWidget* AOwner = nullptr);
    ~TfrmChargeHistory() override;

private:
    void AddEntry(int ARow, const TChargeHistoryEntry& AEntry, const TChargeHistoryNames& ANames);
    void FitColumns();

    std::unique_ptr<Ui::TfrmChargeHistory> ui;
};
