#pragma once

#include <QString>

#include <functional>

// What the list window's about and report items do. The windows they open
// belong to subsystems above charges, so the shell sets these at start-up;
// an item whose hook is unset stays disabled.
struct TChargeListHooks {
    std::function<void()> ShowAbout;
    // Previews the detail report of the charge AChargeKey for AUserName under AAgencyName.
    std::function<void(const QString& AChargeKey, const QString& AUserName, const QString& AAgencyName)>
        PreviewDetail;
    // Previews the summary of the active charges for AUserName under AAgencyName.
    std::function<void(const QString& AUserName, const QString& AAgencyName)> PreviewSummary;
};

inline TChargeListHooks ChargeListHooks;
