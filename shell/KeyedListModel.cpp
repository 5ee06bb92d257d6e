// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyedListModel.h"

#include "PlainText.h"

KeyedListModel::KeyedListModel(parvane::ListItems& list, std::vector<QIcon> images, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_images(std::move(images)) {
    m_list.SetObserver(this);
}

// Uses m_list once more, so the list must outlive the model.
KeyedListModel::~KeyedListModel() { m_list.SetObserver(nullptr); }

int KeyedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_list.Count();
}

parvane::ListItem* KeyedListModel::ItemAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    return m_list.Item(index.row() + 1);
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    const parvane::ListItem* pItem = ItemAt(index);
    if (!pItem) return {};
    switch (role) {
        // A name as it is: its direction overrides shown, and a tooltip,
        // which Qt reads as markup when it looks like some, escaped.
        case Qt::DisplayRole:
            return parvane::ShownPlain(pItem->Shown());
        case Qt::ToolTipRole:
            return parvane::PlainToolTip(parvane::ShownPlain(pItem->Shown()));
        case Qt::DecorationRole:
            if (pItem->Icon >= 1 && pItem->Icon <= static_cast<int>(m_images.size()))
                return m_images[pItem->Icon - 1];
            return {};
        case KeyRole:
            return QString::fromStdString(pItem->Key);
        case Qt::AccessibleDescriptionRole:
            return describe ? describe(*pItem) : QVariant();
        default:
            return {};
    }
}

Qt::ItemFlags KeyedListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the empty space, which must accept drops as well.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void KeyedListModel::ItemsAboutToBeInserted(int iFirst, int iLast) {
    // Positions 3 to 4 become rows 2 to 3.
    beginInsertRows(QModelIndex(), iFirst - 1, iLast - 1);
}

void KeyedListModel::ItemsInserted() { endInsertRows(); }

void KeyedListModel::ItemsAboutToBeRemoved(int iFirst, int iLast) {
    beginRemoveRows(QModelIndex(), iFirst - 1, iLast - 1);
}

void KeyedListModel::ItemsRemoved() { endRemoveRows(); }

void KeyedListModel::ItemChanged(int iPos) {
    const QModelIndex idx = index(iPos - 1);
    emit dataChanged(idx, idx, {Qt::DecorationRole, Qt::DisplayRole, Qt::ToolTipRole});
}

// A refresh's removals and additions reach the views as one layout change:
// they lay the list out once instead of once per run of removed rows, and
// the selection and current item follow their rows (or drop, when the row
// left).
void KeyedListModel::ItemsAboutToBeRearranged() { emit layoutAboutToBeChanged(); }

void KeyedListModel::ItemsRearranged(const std::vector<int>& newPositions) {
    // newPositions is indexed by old row and holds the new position, or 0 for a row that left.
    // With {1, 0, 2}, old row 1 becomes invalid and old row 2 becomes row 1. The list must already
    // be in its new state, as index() checks against the present count.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before) {
        const int iRow = idx.row();
        const int iNew =
            iRow >= 0 && iRow < static_cast<int>(newPositions.size()) ? newPositions[iRow] : 0;
        after.append(iNew > 0 ? index(iNew - 1, idx.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void KeyedListModel::DescriptionChanged(const std::string& strKey) {
    int iPos = 0;
    if (!m_list.Item(strKey, &iPos) || iPos < 1) return;
    emit dataChanged(index(iPos - 1), index(iPos - 1), {Qt::AccessibleDescriptionRole});
}
