// SPDX-License-Identifier: GPL-3.0-or-later
// A box file as the server might serve it: parsed, reconciled into the two
// lists the way a refresh does (first as read, then again unchanged, then
// with the entries shuffled and thinned as a later read might give them),
// then changed as UpdateDocStatus changes it and parsed again from its text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "box/BoxFile.h"
#include "box/Reconcile.h"
#include "lists/ListItems.h"
#include "xml/Xml.h"

using namespace parvane;

namespace {

// Counts the notices and follows the count they announce.
class CountingObserver : public ListObserver {
public:
    explicit CountingObserver(const ListItems& list) : m_list(list), iShadowCount(list.Count()) {}
    void ItemsAboutToBeInserted(int iFirst, int iLast) override {
        FUZZ_CHECK(iFirst == m_list.Count() + 1 && iLast >= iFirst);  // only ever appended
        iPending = iLast - iFirst + 1;
        ++iNotices;
    }
    void ItemsInserted() override {
        iShadowCount += iPending;
        FUZZ_CHECK(iShadowCount == m_list.Count());
    }
    void ItemsAboutToBeRemoved(int iFirst, int iLast) override {
        FUZZ_CHECK(iFirst >= 1 && iLast >= iFirst && iLast <= m_list.Count());
        iPending = iLast - iFirst + 1;
        ++iNotices;
    }
    void ItemsRemoved() override {
        iShadowCount -= iPending;
        FUZZ_CHECK(iShadowCount == m_list.Count());
    }
    void ItemChanged(int) override { ++iNotices; }
    void ItemsAboutToBeRearranged() override { ++iNotices; }
    void ItemsRearranged(const std::vector<int>& newPositions) override {
        // Every item that was there either left or kept its order.
        FUZZ_CHECK(static_cast<int>(newPositions.size()) == iShadowCount);
        int iLast = 0;
        for (int iNew : newPositions) {
            if (iNew == 0) continue;
            FUZZ_CHECK(iNew == iLast + 1);
            iLast = iNew;
        }
        FUZZ_CHECK(iLast <= m_list.Count());
        iShadowCount = m_list.Count();
    }

    int iNotices = 0;

private:
    const ListItems& m_list;
    int iShadowCount;
    int iPending = 0;
};

struct ModelItem {
    std::string strKey;
    int iIcon;
};

int IconOf(const XmlElement& element, bool fDocuments) {
    if (!fDocuments) return 1;
    const auto strNew = element.GetAttribute("new");
    return strNew && *strNew == "yes" ? 2 : 1;
}

// What a reconciliation must leave: the names still listed keep their place,
// new names follow in the order first met, each name once; the icon is the
// one the name's first entry gives.
std::vector<ModelItem> Reconciled(const std::vector<ModelItem>& before,
                                  const std::vector<XmlElement>& nodes, bool fDocuments) {
    std::unordered_map<std::string, int> listed;
    for (const XmlElement& node : nodes) listed.emplace(node.Text(), IconOf(node, fDocuments));
    std::vector<ModelItem> after;
    std::unordered_set<std::string> kept;
    for (const ModelItem& item : before) {
        if (auto it = listed.find(item.strKey); it != listed.end()) {
            after.push_back({item.strKey, it->second});
            kept.insert(item.strKey);
        }
    }
    for (const XmlElement& node : nodes) {
        std::string strName = node.Text();
        if (kept.insert(strName).second)
            after.push_back({std::move(strName), IconOf(node, fDocuments)});
    }
    return after;
}

void CheckList(const ListItems& list, const std::vector<ModelItem>& model) {
    FUZZ_CHECK(list.Count() == static_cast<int>(model.size()));
    for (int iPos = 1; iPos <= list.Count(); ++iPos) {
        const ListItem* pItem = list.Item(iPos);
        FUZZ_CHECK(pItem != nullptr);
        const ModelItem& expected = model[static_cast<std::size_t>(iPos - 1)];
        FUZZ_CHECK(pItem->Key == expected.strKey);
        FUZZ_CHECK(pItem->Shown() == expected.strKey);
        FUZZ_CHECK(pItem->Icon == expected.iIcon);
        FUZZ_CHECK(pItem->Tag == "C");
        FUZZ_CHECK(list.Item(pItem->Key) == pItem);
        FUZZ_CHECK(list.PositionOf(pItem) == iPos);
    }
    FUZZ_CHECK(list.Item(0) == nullptr && list.Item(list.Count() + 1) == nullptr);
}

void CheckReconciliation(const XmlElement& root, const std::string& strPath, bool fDocuments,
                         std::minstd_rand& rng) {
    const std::vector<XmlElement> nodes = root.SelectNodes(strPath);
    ListItems list;
    CountingObserver observer(list);
    list.SetObserver(&observer);

    ReconcileList(list, nodes, fDocuments);
    std::vector<ModelItem> model = Reconciled({}, nodes, fDocuments);
    CheckList(list, model);

    // The same file again changes nothing a view would see.
    const int iNoticesBefore = observer.iNotices;
    ReconcileList(list, nodes, fDocuments);
    CheckList(list, model);
    FUZZ_CHECK(observer.iNotices == iNoticesBefore);

    // Later reads: the same entries reordered, some gone, some twice.
    for (int iRound = 0; iRound < 3; ++iRound) {
        std::vector<XmlElement> view;
        std::bernoulli_distribution keep(iRound == 2 ? 0.2 : 0.7);
        for (const XmlElement& node : nodes) {
            if (keep(rng)) view.push_back(node);
            if (!view.empty() && keep(rng) && keep(rng) && keep(rng)) view.push_back(view.front());
        }
        std::shuffle(view.begin(), view.end(), rng);
        ReconcileList(list, view, fDocuments);
        model = Reconciled(model, view, fDocuments);
        CheckList(list, model);
    }
    list.SetObserver(nullptr);
}

// More than one text node, or anything beside text: elements, comments,
// processing instructions.
bool HasMixedContent(const XmlElement& element) {
    const pugi::xml_node first = element.Node().first_child();
    return first && (first.next_sibling() ||
                     (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata));
}

struct Entry {
    std::string strName;
    std::optional<std::string> strNew;
    std::string strReadBack;
};

// A carriage return in a text can only come from "&#13;", and a rewrite
// writes it as that reference again: a name reads back as it was.
std::string AsReadBack(const std::string& strName) { return strName; }

// An entry's name as it reads after a rewrite: each text node ends its
// lines on its own, since the tags between them are written in between.
std::string ReadBackText(const XmlElement& element) {
    std::string strText;
    const pugi::xml_node root = element.Node();
    for (pugi::xml_node node = root.first_child(); node;) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            strText += AsReadBack(node.value());
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        if (node == root) break;
        node = node.next_sibling();
    }
    return strText;
}

// fReadBack: each name as it will read after a rewrite, beside its name now.
std::vector<Entry> EntriesOf(const XmlElement& documents, bool fReadBack = false) {
    std::vector<Entry> entries;
    for (const XmlElement& element : documents.SelectNodes("document")) {
        entries.push_back({element.Text(), element.GetAttribute("new"),
                           fReadBack ? ReadBackText(element) : std::string()});
    }
    return entries;
}

// The change to the documents list, and the same change read back from the
// serialised text: the file stays well-formed, the change holds, the other
// entries stay as they were and in their order.
void CheckStatusChange(XmlDocument& doc, const std::string& strDocName, bool fRemove, bool fNew) {
    XmlElement documents = doc.SelectFirstAnywhere("documents");
    if (!documents) return;
    std::vector<Entry> expected;
    bool fCarriageReturn = strDocName.find('\r') != std::string::npos;
    for (Entry& entry : EntriesOf(documents, true)) {
        fCarriageReturn = fCarriageReturn || entry.strName.find('\r') != std::string::npos;
        if (entry.strName != strDocName) expected.push_back(std::move(entry));
    }
    if (!fRemove)
        expected.push_back({AsReadBack(strDocName), std::string(fNew ? "yes" : "no"), {}});

    ApplyStatus(documents, strDocName, fRemove, fNew);
    FUZZ_CHECK(HoldsStatus(documents, strDocName, fRemove, fNew));

    const std::string strText = doc.Xml();
    XmlDocument reread;
    FUZZ_CHECK(reread.LoadXML(strText));
    XmlElement documentsAgain = reread.SelectFirstAnywhere("documents");
    FUZZ_CHECK(documentsAgain);
    FUZZ_CHECK(documentsAgain.Name() == "documents");
    // A name with a CR may meet another entry's name once read back; the
    // entry list below still checks every entry.
    if (!fCarriageReturn) FUZZ_CHECK(HoldsStatus(documentsAgain, strDocName, fRemove, fNew));
    const std::vector<Entry> actual = EntriesOf(documentsAgain);
    FUZZ_CHECK(actual.size() == expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const bool fChanged = !fRemove && i + 1 == actual.size();
        FUZZ_CHECK(actual[i].strName == (fChanged ? expected[i].strName : expected[i].strReadBack));
        FUZZ_CHECK(actual[i].strNew == expected[i].strNew);
    }
    // From the first rewrite on, the text is stable: reading and writing it
    // again gives it back unchanged.
    const std::string strRewritten = reread.Xml();
    XmlDocument again;
    FUZZ_CHECK(again.LoadXML(strRewritten));
    FUZZ_CHECK(again.Xml() == strRewritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t iSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), iSize);
    // A refresh reads with the lighter parse, an update with the whole one:
    // both take or refuse the same texts and see the same entries.
    XmlDocument doc;
    XmlDocument reading;
    const bool fParsed = doc.LoadXML(strText);
    const bool fRead = reading.LoadXML(strText, XmlKeep::Content);
    // pugixml lets a stray "<" at the very end (pugixml's end: the first
    // NUL) through when white space precedes it, in the whole parse only;
    // otherwise both must agree.
    const std::string strSeen = strText.substr(0, strText.find('\0'));
    const bool fStrayEnd =
        strSeen.size() >= 2 && strSeen.back() == '<' &&
        std::string(" \t\r\n").find(strSeen[strSeen.size() - 2]) != std::string::npos;
    FUZZ_CHECK(fRead == fParsed || fStrayEnd);
    if (!fParsed) FUZZ_CHECK(!doc.Parsed() && !doc.DocumentElement());
    if (!fParsed || !fRead) return 0;
    FUZZ_CHECK(doc.Parsed() && reading.Parsed());
    const XmlElement root = doc.DocumentElement();
    FUZZ_CHECK(root);
    for (const char* pszPath : {"box_list/boxname", "documents/document"}) {
        const std::vector<XmlElement> written = root.SelectNodes(pszPath);
        const std::vector<XmlElement> read = reading.DocumentElement().SelectNodes(pszPath);
        FUZZ_CHECK(written.size() == read.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            FUZZ_CHECK(written[i].GetAttribute("new") == read[i].GetAttribute("new"));
            // The lighter parse drops white-space-only text beside other
            // nodes, so only names that are one text must read the same.
            if (!HasMixedContent(written[i])) FUZZ_CHECK(written[i].Text() == read[i].Text());
        }
    }

    // The choices below follow from the input, so a finding replays.
    std::minstd_rand rng(static_cast<std::uint32_t>(std::hash<std::string>{}(strText)));
    CheckReconciliation(reading.DocumentElement(), "box_list/boxname", false, rng);
    CheckReconciliation(reading.DocumentElement(), "documents/document", true, rng);

    // The name changed is one the file holds (any element's text), or one
    // it does not.
    std::vector<std::string> names = {"fuzz-added.doc"};
    for (const XmlElement& element : doc.DocumentElement().GetElementsByTagName("document")) {
        names.push_back(element.Text());
    }
    for (const XmlElement& element : doc.DocumentElement().GetElementsByTagName("boxname")) {
        names.push_back(element.Text());
    }
    const std::string strDocName =
        names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)];
    const unsigned iFlags = rng();
    CheckStatusChange(doc, strDocName, (iFlags & 1) != 0, (iFlags & 2) != 0);
    return 0;
}
