#pragma once

#include "system/prediction/synchronizer.h"

#include <map>
#include <memory>
#include <utility>

// The bookkeeping of one kind of view item: one item per object of class Object, keyed by the object's address.
// Concrete maps decide how an item is made, which keys matter, how an item shows its object and how the view
// redraws. With deferReplot only structural batches redraw; the items redraw themselves when their data are ready.
template <typename Object, typename Item>
class SynchronizedMap : public Synchronizer::Map
{
public:
    explicit SynchronizedMap(bool deferReplot)
        : m_deferReplot(deferReplot)
    {
    }

    bool add(QObject *object) override
    {
        Object *typed = qobject_cast<Object *>(object);
        if (!typed)
            return false;
        std::shared_ptr<Item> item(createItem(typed));
        update(typed, item.get());
        m_entries.insert_or_assign(object, Entry{typed, std::move(item)});
        return true;
    }

    void remove(QObject *object) override { m_entries.erase(object); }

    void clear() override { m_entries.clear(); }

    void onObjectChanged(QObject *object, const QString &key) override
    {
        Object *typed = qobject_cast<Object *>(object);
        if (!typed || !isRelevantKey(key))
            return;
        // An object still alive but dropped by a model reset has no item here any more.
        const auto entry = m_entries.find(object);
        if (entry == m_entries.end())
            return;
        update(typed, entry->second.item.get());
        if (!m_deferReplot)
            replot();
    }

    void finish(bool structureChanged) override
    {
        if (!m_deferReplot || structureChanged)
            replot();
    }

    void updateAll()
    {
        for (const auto &entry : m_entries)
            update(entry.second.object, entry.second.item.get());
        if (!m_deferReplot)
            replot();
    }

    bool isDeferReplot() const { return m_deferReplot; }
    int size() const { return int(m_entries.size()); }
    // Calls f(object, item) for every entry, in the order of the objects' addresses.
    template <typename F>
    void forEach(F f) const
    {
        for (const auto &entry : m_entries)
            f(entry.second.object, entry.second.item);
    }
    // Null when the map holds no item for the object.
    std::shared_ptr<Item> item(const QObject *object) const
    {
        const auto entry = m_entries.find(object);
        return entry == m_entries.end() ? nullptr : entry->second.item;
    }

protected:
    // Makes the item and attaches it to the view; the map owns it from then on.
    virtual Item *createItem(Object *object) = 0;
    virtual bool isRelevantKey(const QString &key) = 0;
    virtual void update(Object *object, Item *item) = 0;
    virtual void replot() = 0;

private:
    struct Entry
    {
        Object *object;
        std::shared_ptr<Item> item;
    };

    const bool m_deferReplot;
    std::map<const QObject *, Entry> m_entries;
};
