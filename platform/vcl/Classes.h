#pragma once

// The class library's non-visual basics that forms need: string lists and the
// lookup of components by name.

#include <QObject>
#include <QString>
#include <QStringList>

// A list of texts. The published "whole text" view joins the lines, each ended
// by CR LF; setting it splits at CR LF, LF or CR. Subclasses bind the list to a
// control (a memo's lines, a combo box's items).
class TStrings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Count READ Count)

public:
    explicit TStrings(QObject* parent = nullptr) : QObject(parent) {}

    virtual QStringList ToStringList() const = 0;
    // Replaces the whole list.
    virtual void Assign(const QStringList& lines) = 0;

    int Count() const { return static_cast<int>(ToStringList().size()); }
    QString Strings(int index) const;
    void SetStrings(int index, const QString& value);
    void Add(const QString& line);
    void Insert(int index, const QString& line);
    void Delete(int index);
    void Clear() { Assign({}); }
    // Position of a line compared without regard to case, or -1.
    int IndexOf(const QString& line) const;
    QString Text() const;
    void SetText(const QString& text);
    // Updates between the two calls notify the bound control once, at the end.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }

signals:
    void Changed();

protected:
    void NotifyChanged();

private:
    int updateCount_ = 0;
    bool pendingChange_ = false;
};

// A free-standing list of texts.
class TStringList : public TStrings
{
    Q_OBJECT

public:
    explicit TStringList(QObject* parent = nullptr) : TStrings(parent) {}
    QStringList ToStringList() const override { return lines_; }
    void Assign(const QStringList& lines) override;

private:
    QStringList lines_;
};

// The component named `name` (compared without regard to case) anywhere below
// `owner`: controls, menu items and non-visual components alike. The owner
// itself is not a candidate.
QObject* FindComponent(const QObject* owner, const QString& name);

template <typename T> T* FindComponentAs(const QObject* owner, const QString& name)
{
    return qobject_cast<T*>(FindComponent(owner, name));
}

// Position of the published property `name` in `object`'s class, or -1. An
// exact match first; otherwise compared without regard to case, the most
// derived class first, so "font" on a memo finds the published Font object
// rather than Qt's own font property.
int IndexOfPropertyNoCase(const QObject* object, const QString& name);
