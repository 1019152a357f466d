#pragma once

#include <gtest/gtest.h>
#include <QObject>
#include <stdexcept>
#include <string>

// Thrown when a test looks for a widget that is not there, after the failure is recorded.
struct EMissingWidget : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The child (at any depth) of AParent of type T named AName. A missing one fails the running
// test, which then stops with EMissingWidget instead of going on with a null
// pointer (gtest reports the exception and runs the next test).
template <class T>
T* Child(const QObject& AParent, const char* AName) {
    T* child = AParent.findChild<T*>(QLatin1String(AName));
    if (child == nullptr) {
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " named " << AName;
        throw EMissingWidget(std::string("missing widget ") + AName);
    }
    return child;
}

template <class T>
T* Child(const QObject* AParent, const char* AName) {
    return Child<T>(*AParent, AName);
}
