#pragma once

// Error reporting for as long as it lives: the site's error-reporting settings
// and custom fields join the crash reporter, which takes every error of the
// application's error handling.
class TErrorReporting {
public:
    TErrorReporting();
    ~TErrorReporting();
    TErrorReporting(const TErrorReporting&) = delete;
    TErrorReporting& operator=(const TErrorReporting&) = delete;
};

// Offers to send the reports that earlier runs could not send.
void OfferKeptErrorReports();
