#pragma once

#include "platform/os/VersionInfo.h"
#include "platform/ui/utThemeSupport.h"
#include "shell/ApplicationObjects.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TfrmSplash;
}

// One entry of a creation list: the object to create, the variable that
// receives it and the step text shown meanwhile.
class TVhCreationItem {
public:
    // AObjectClass makes the object (a T or a class derived from it); the
    // application owns it, and AObjectRef refers to it until it is freed.
    template <class T, class TObjectClass>
    TVhCreationItem(T*& AObjectRef, TObjectClass AObjectClass, QString ACaption, bool AAppCreate)
        : FCaption(std::move(ACaption)), FAppCreate(AAppCreate),
          FCreate([&AObjectRef, AObjectClass, AAppCreate] {
              T* object = AObjectClass();
              AObjectRef = object;
              Application().Add(object, [&AObjectRef, object] {
                  if (AObjectRef == object)
                      AObjectRef = nullptr;
              }, AAppCreate);
          }) {}

    const QString& Caption() const { return FCaption; }
    // True when the object is created as a form of the application, the first of which is the main window.
    bool AppCreate() const { return FAppCreate; }
    // Creates the object into its variable.
    void CreateObject() const { FCreate(); }

private:
    QString FCaption;
    bool FAppCreate;
    std::function<void()> FCreate;
};

// The start-up progress window: the program's identity over the product
// artwork, and a bar that advances one step per object created.
class TfrmSplash : public TBvlStartupForm {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* AOwner = nullptr);
    ~TfrmSplash() override;

    // Shows one more step out of iMax, with sCaption as the step text.
    void PrimaryStepIt(int iMax, const QString& sCaption);
    void PrimaryStepIt(const QString& sCaption);
    // Shows the window with its bar and step text.
    void ShowProgress();

    // Creates the objects of a list in order, with or without the progress window.
    // The cursor and the window are restored and freed also when a creation fails,
    // and the failure then reaches the caller.
    static void InitializeObjects(const QList<TVhCreationItem>& ACreationItems, bool AShowSplash);

    int MaxSteps() const { return FMaxSteps; }
    void SetMaxSteps(int AValue) { FMaxSteps = AValue; }
    const QString& ModuleName() const { return FModuleName; }
    void SetModuleName(const QString& AValue);
    const QString& ProgramGroup() const { return FProgramGroup; }
    void SetProgramGroup(const QString& AValue);
    const QString& FileName() const { return FFileName; }
    // Points the identity labels at the version information of the file.
    void SetFileName(const QString& AValue);

    int xiPrimaryStepCnt = 0;

private:
    void FormCreate();

    std::unique_ptr<Ui::TfrmSplash> ui;
    int FMaxSteps = 10;
    QString FModuleName;
    QString FProgramGroup;
    QString FFileName;
    os::TVersionInfo FVersionInfo;
};
