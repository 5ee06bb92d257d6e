// SPDX-License-Identifier: GPL-3.0-or-later
// Shows a parvane::ListItems in a Qt view: the list's change notices become
// the model's row signals, and an item's Icon picks its picture from the
// list's image list.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <functional>
#include <string>
#include <vector>

#include "lists/ListItems.h"

class KeyedListModel : public QAbstractListModel, public parvane::ListObserver {
    Q_OBJECT
public:
    // The item's key, for views and drags.
    static constexpr int KeyRole = Qt::UserRole + 1;

    // images[n - 1] is the picture of Icon n. The model observes list until
    // it is destroyed.
    KeyedListModel(parvane::ListItems& list, std::vector<QIcon> images, QObject* parent = nullptr);
    ~KeyedListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    parvane::ListItems& List() { return m_list; }
    // What a screen reader says of an item beside its name (none: nothing).
    std::function<QString(const parvane::ListItem&)> describe;
    // The description of that item changed.
    void DescriptionChanged(const std::string& strKey);
    // The item shown in that row, or nullptr.
    parvane::ListItem* ItemAt(const QModelIndex& index) const;

    // ListObserver
    void ItemsAboutToBeInserted(int iFirst, int iLast) override;
    void ItemsInserted() override;
    void ItemsAboutToBeRemoved(int iFirst, int iLast) override;
    void ItemsRemoved() override;
    void ItemChanged(int iPos) override;
    void ItemsAboutToBeRearranged() override;
    void ItemsRearranged(const std::vector<int>& newPositions) override;

private:
    parvane::ListItems& m_list;
    std::vector<QIcon> m_images;
};
