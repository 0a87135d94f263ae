#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
// Accepts files dragged from the desktop onto its drop site (and onto every child of the site that takes
// no drops itself) and reports them one by one through OnDrop, in the order they were dropped. Folders
// are reported only with AllowDir; anything that is not a local file is ignored.
class TFileDropper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool AllowDir READ AllowDir WRITE SetAllowDir)
public:
    explicit TFileDropper(QObject* owner = nullptr);
    ~TFileDropper() override;

    QWidget* DropSite() const { return dropSite_; }
    void SetDropSite(QWidget* site);
    bool AllowDir() const { return allowDir_; }
    void SetAllowDir(bool allow) { allowDir_ = allow; }

    // The files of a drop that would be reported, in order (local files; folders with AllowDir).
    QStringList AcceptedFiles(const class QMimeData* data) const;

signals:
    // One per dropped file; sender is the dropper.
    void OnDrop(QObject* sender, const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> dropSite_;
    bool allowDir_ = false;
};
