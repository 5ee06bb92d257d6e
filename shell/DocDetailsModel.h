// SPDX-License-Identifier: GPL-3.0-or-later
// The documents of lvDocs as a report: Name, From, Description, Size,
// Received and State (new or read), one row per item of the icons view's model, in its order (a
// sort proxy orders the report), and the tooltip both views show.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "KeyedListModel.h"
#include "lists/DocDetails.h"

// The tooltip of a document: name, sender, description, size and time,
// each value escaped so that the tooltip shows it as typed, never as markup.
QString DocToolTip(const QString& strName, const parvane::DocDetails* pDetails);
// A value as text for the screen (control characters out, long ones cut).
QString ShownText(const std::string& strValue);
// The size and the time as the report shows them; "" when unknown.
QString ShownSize(std::int64_t iSize);
QString ShownTime(std::int64_t iTime);
// "New" or "Read", as the State column and a screen reader say it.
QString DocStateText(const parvane::ListItem& item);
// What a screen reader says of a document beside its name: new or read,
// and who sent it when that is known.
QString DocAccessibleDescription(const parvane::ListItem& item,
                                 const parvane::DocDetails* pDetails);

class DocDetailsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName, ColFrom, ColDescription, ColSize, ColReceived, ColState, ColumnCount };
    // What the header sorts by: numbers for size and time, text otherwise.
    static constexpr int SortRole = Qt::UserRole + 2;
    static constexpr int KeyRole = KeyedListModel::KeyRole;

    DocDetailsModel(KeyedListModel& source, const parvane::DocDetailsCache& cache,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int iSection, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The details of that document were read: its row shows them.
    void DetailsChanged(const std::string& strName);

private:
    KeyedListModel& m_source;
    const parvane::DocDetailsCache& m_cache;
};
