#pragma once

#include <QString>

class QImage;

// What a report or window needs to know of the installation's primary agency.
// A reference to it does not govern the lifetime of the object behind it, so
// it cannot be deleted through this interface.
class IPrimaryAgencyInfoProvider {
public:
    // The agency's logo, or null when it has none; the provider keeps ownership.
    virtual const QImage* GetLogoAsJpeg() = 0;
    virtual QString GetAgencyName() = 0;

protected:
    IPrimaryAgencyInfoProvider() = default;
    IPrimaryAgencyInfoProvider(const IPrimaryAgencyInfoProvider&) = default;
    IPrimaryAgencyInfoProvider& operator=(const IPrimaryAgencyInfoProvider&) = default;
    ~IPrimaryAgencyInfoProvider() = default;
};
