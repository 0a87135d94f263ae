#pragma once

// The property saver: copies the published properties that its property lines
// name (of the owner form, its components and objects reached from them) into
// keys of one section of a storage, and back. The window placement travels as
// the key "FormPlacement".

#include "platform/rtl/Variant.h"
#include "storage/rsProperty.h"
#include "storage/rsStorage.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class TrsPropSaver;

// Serves properties that have no published counterpart (lines of type C).
class TrsAddInProperties : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual Variant GetProperty(TrsPropSaver* saver, QObject* instance, const std::string& propName);
    virtual void SetProperty(TrsPropSaver* saver, QObject* instance, const Variant& value,
                             const std::string& propName);
};

using TrsPropSaverFormPlacements = unsigned;
constexpr TrsPropSaverFormPlacements pfpPlacement = 1u << 0;
constexpr TrsPropSaverFormPlacements pfpSize = 1u << 1;
constexpr TrsPropSaverFormPlacements pfpState = 1u << 2;
constexpr TrsPropSaverFormPlacements pfpAll = pfpPlacement | pfpSize | pfpState;

using TrsPropSaverOptions = unsigned;
constexpr TrsPropSaverOptions poStoreFormPlacement = 1u << 0;
constexpr TrsPropSaverOptions poStoreDefValues = 1u << 1;
constexpr TrsPropSaverOptions poEncryptFormPlacement = 1u << 2;
constexpr TrsPropSaverOptions poNotRestoreCollectionItemsCount = 1u << 3;

enum TrsPropSaverLoad
{
    wlManual,
    wlOnActivate,
    wlOnCreate,
    wlOnShow
};

enum TrsPropSaverSave
{
    wsManual,
    wsOnClose,
    wsOnDeactivate,
    wsOnDestroy,
    wsOnHide
};

using TrsPropSaverStates = unsigned;
constexpr TrsPropSaverStates psLoadValues = 1u << 0;
constexpr TrsPropSaverStates psSaveValues = 1u << 1;

class TrsPropSaver : public TrsStorageClient
{
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(TrsPropSaver*)>;
    using UserPropertyEvent = std::function<void(TrsPropSaver*, const std::string& propName, Variant& value)>;
    using PropertyEvent = std::function<void(TrsPropSaver*, QObject* instance, const std::string& propName,
                                             Variant& value, bool& allow)>;

    // The owner is the form (or another object) whose components the lines name.
    explicit TrsPropSaver(QObject* owner);
    ~TrsPropSaver() override;

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    TrsAddInProperties* CustomProperties() const { return customProperties_; }
    void SetCustomProperties(TrsAddInProperties* properties) { customProperties_ = properties; }
    TrsPropSaverFormPlacements FormPlacementOptions() const { return formPlacementOptions_; }
    void SetFormPlacementOptions(TrsPropSaverFormPlacements options);
    TrsPropSaverOptions Options() const { return options_; }
    void SetOptions(TrsPropSaverOptions options);
    const std::string& RootSection() const { return rootSection_; }
    void SetRootSection(const std::string& section);
    const std::vector<std::string>& Properties() const { return properties_; }
    void SetProperties(const std::vector<std::string>& lines) { properties_ = lines; }
    TrsPropSaverLoad WhenLoad() const { return whenLoad_; }
    void SetWhenLoad(TrsPropSaverLoad when);
    TrsPropSaverSave WhenSave() const { return whenSave_; }
    void SetWhenSave(TrsPropSaverSave when);
    TrsPropSaverStates State() const { return state_; }
    QObject* OwnerForm() const { return ownerForm_; }

    NotifyEvent OnAfterLoad, OnAfterSave, OnBeforeLoad, OnBeforeSave;
    UserPropertyEvent OnGetUserProperty, OnSetUserProperty;
    PropertyEvent OnGetProperty, OnSetProperty;

    // Applies the storage's keys to the properties; raises what the
    // conversions raise (properties set before stay set).
    void LoadValues();
    // Writes the properties into the storage's keys; keys no line names stay.
    void SaveValues();

    bool GetPropertyValue(const std::string& path, Variant& value);
    bool SetPropertyValue(const std::string& path, const Variant& value);
    void ReadStoredValue(const std::string& name, Variant& value);
    void WriteStoredValue(const std::string& name, const Variant& value);

    // The ten numbers of the window placement, "flags,show,minX,minY,maxX,maxY,left,top,right,bottom".
    std::string GetFormPlacementText() const;
    void ApplyFormPlacement(const std::string& text);

    // "[fsBold,fsItalic]" for a set value of a flag enumeration, and back.
    static std::string SetToText(const QMetaEnum& type, int value);
    static int TextToSet(const QMetaEnum& type, const std::string& text);
    static int CountListItems(const std::string& text);
    static std::string GetListItem(const std::string& text, int index);
    // A component by name: of the owner, or "Form.Component" on another form.
    QObject* FindComponentByName(const std::string& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Resolved
    {
        QObject* object = nullptr;
        std::string remaining;
        bool reached = false;
    };

    bool active_ = true;
    QPointer<TrsAddInProperties> customProperties_;
    TrsPropSaverFormPlacements formPlacementOptions_ = pfpAll;
    TrsPropSaverOptions options_ = poStoreFormPlacement | poStoreDefValues;
    std::string rootSection_;
    std::vector<std::string> properties_;
    TrsPropSaverLoad whenLoad_ = wlManual;
    TrsPropSaverSave whenSave_ = wsManual;
    TrsPropSaverStates state_ = 0;
    std::string sectionPrefix_ = "\\";
    QObject* ownerForm_ = nullptr;
    bool ownerIsForm_ = false;
    TrsProperty lineParser_;
    TrsKeyItem scratchValue_;
    TrsKeyWrapper accessor_{nullptr};
    QMetaObject::Connection closeHook_;

    void UpdateSectionPrefix();
    TrsStorage* StorageAtRoot();
    Resolved ResolvePropertyPath(const std::string& path) const;
    bool ReadPropertyValue(const std::string& path);
    void ApplyPropertyValue(const std::string& path);
    bool GetPropertyToKey(QObject* object, const std::string& name);
    void SetPropertyFromKey(QObject* object, const std::string& name);
    void SaveCollection(QObject* collection, const std::string& itemPath);
    void LoadCollection(QObject* collection, const std::string& itemPath);
    bool ReadCustomProperty(const std::string& path, Variant& value);
    void ApplyCustomProperty(const std::string& path, const Variant& value);
    void AddEncryptKey(const std::string& name);
    void InstallHooks();
    void HookFired(bool load);
};

// Conversions between the storage's Variant and Qt's QVariant.
Variant VariantFromQt(const QVariant& value);
QVariant VariantToQt(const Variant& value);
