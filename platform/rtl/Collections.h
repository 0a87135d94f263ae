#pragma once

// The class library's collection: an owned, ordered list of items whose
// published properties are streamed per item (list-view columns and the like).

#include <QObject>
#include <functional>
#include <vector>

class TCollection : public QObject
{
    Q_OBJECT
public:
    // Makes one new item; the collection parents and owns it.
    using ItemFactory = std::function<QObject*()>;

    explicit TCollection(ItemFactory factory, QObject* parent = nullptr);

    int Count() const { return static_cast<int>(items_.size()); }
    QObject* Item(int index) const;
    QObject* Add();
    void Delete(int index);
    void Clear();
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

signals:
    // After an update ends, or after a change outside an update.
    void Changed();

private:
    ItemFactory factory_;
    std::vector<QObject*> items_;
    int updateCount_ = 0;
    bool pending_ = false;

    void NotifyChanged();
};
