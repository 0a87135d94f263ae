/*
 * Keeps an ordered list of QObjects owned as children, made by the factory (a plain QObject when
 * the factory is empty), and announces changes through Changed. Between BeginUpdate and the
 * matching EndUpdate, changes only set pending_, so a batch emits once.
 */
#include "platform/rtl/Collections.h"

TCollection::TCollection(ItemFactory factory, QObject* parent) : QObject(parent), factory_(std::move(factory))
{
}

QObject* TCollection::Item(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)] : nullptr;
}

QObject* TCollection::Add()
{
    QObject* item = factory_ ? factory_() : new QObject;
    item->setParent(this);
    items_.push_back(item);
    NotifyChanged();
    return item;
}

void TCollection::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    delete items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    NotifyChanged();
}

void TCollection::Clear()
{
    // Deletes from the back; outside an update each deletion emits.
    while (Count() > 0)
        Delete(Count() - 1);
}

void TCollection::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0 && pending_) {
        pending_ = false;
        emit Changed();
    }
}

void TCollection::NotifyChanged()
{
    if (updateCount_ > 0)
        pending_ = true;
    else
        emit Changed();
}
