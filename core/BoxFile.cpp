#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "BoxFile.h"
#include "Inbox.h"
#include "StoreQuirks.h"
#include "TransferFailure.h"
#include "Utils.h"
#include "inetUtils.h"

namespace parvane {

namespace {

// A change that another client wrote between our read and our write would be
// lost by a plain PUT, so the write is conditional on the tag of the read and
// retried from a fresh read when the file changed meanwhile. These bound it.
constexpr int kMaxWrites = 8;  // conditional writes refused or found lost
constexpr int kMaxBadReads = 3;  // reads that gave no box file
// A server may tag a file written less than a second ago as weak (Apache
// does), and a weak tag never matches If-Match: the update waits for the tag
// to turn strong, this long at most in all.
constexpr auto kMaxWeakWait = std::chrono::milliseconds(3000);
constexpr auto kSettleBeforeReadBack = std::chrono::milliseconds(30);
constexpr auto kPumpSlice = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

std::vector<XmlElement> DocumentEntries(const XmlElement& documents) {
    return documents.SelectNodes("document");
}

}  // namespace

// Takes out every entry of that name and, unless only removing, appends one
// with the mark.
void ApplyStatus(XmlElement& documents, const std::string& strDocName, bool fRemove, bool fNew) {
    // The matches are decided on the entries as they stand before the first
    // removal.
    for (const XmlElement& entry : DocumentEntries(documents)) {
        if (entry.Text() == strDocName) {
            documents.RemoveChild(entry);
        }
    }
    if (!fRemove) {
        XmlElement entry = documents.AppendChild("document");
        entry.SetText(strDocName);
        entry.SetAttribute("new", PickValue(fNew, "yes", "no"));
    }
}

// Whether the file as read holds the change: the entry with its mark, or no
// entry of that name after a removal.
bool HoldsStatus(const XmlElement& documents, const std::string& strDocName, bool fRemove, bool fNew) {
    const std::string strMark = PickValue(fNew, "yes", "no");
    for (const XmlElement& entry : DocumentEntries(documents)) {
        if (entry.Text() != strDocName) {
            continue;
        }
        if (fRemove) {
            return false;
        }
        if (entry.GetAttribute("new") == strMark) {
            return true;
        }
    }
    return fRemove;
}

namespace {

UpdateResult Failed(std::string strWhy) {
    UpdateResult result;
    result.strWhy = std::move(strWhy);
    return result;
}

std::string Quoted(const std::string& str) { return "\"" + str + "\""; }

std::string ReadFailure(const StoreQuirks& quirks, const HttpResponse& response, const std::string& strBoxName) {
    if (!response.fTransportError && !response.fCancelled && response.iStatus == 404) {
        return "There is no box " + Quoted(strBoxName) + " on the server.";
    }
    const std::string strRefusal = quirks.DescribeRefusal(response);
    return "Could not read the box file of " + Quoted(strBoxName) + ": " +
           (strRefusal.empty() ? DescribeTransferFailure(response) : strRefusal) + ".";
}

}  // namespace

UpdateResult Inbox::UpdateDocStatus(const std::string& strBoxName, const std::string& strDocName,
                                    bool fRemove, bool fNew) {
    try {
        const std::string strPath = GetFullBoxConfigPath(strBoxName);
        const StoreQuirks quirks = StoreQuirks::ForRoot(!strS3Region.empty());
        std::minstd_rand rng(std::random_device{}());

        // Waits with the desktop kept alive; the pump depth keeps the
        // refresh timer away meanwhile.
        auto wait = [&](std::chrono::milliseconds span) {
            const auto until = Clock::now() + span;
            for (auto now = Clock::now(); now < until; now = Clock::now()) {
                PumpEvents(m_desktop.pump);
                std::this_thread::sleep_for(std::min<Clock::duration>(kPumpSlice, until - now));
            }
        };
        int iConflicts = 0;
        auto backOff = [&] {
            const int iCeiling = std::min(150, 20 << std::min(iConflicts, 3));
            wait(std::chrono::milliseconds(std::uniform_int_distribution<int>(10, iCeiling)(rng)));
        };

        Clock::duration weakWaited{};
        bool fWritten = false;
        int iBadReads = 0;
        for (;;) {
            HttpResponse read = FetchDocument(strPath, kTypeText);
            XmlDocument xmlBox;
            const bool fAnswered = read.IsOK();
            if (!fAnswered || read.strBody.empty() || !xmlBox.LoadXML(read.strBody) || !xmlBox.Parsed()) {
                // A read that races with another client's write can come back
                // torn (Apache sizes its answer before it opens the file it
                // sends), so a text that does not parse is read again before
                // it is believed; after our own write, so is a failed read.
                const bool fAgain = fAnswered || (fWritten && !read.fTimedOut && !read.fCancelled);
                if (fAgain && ++iBadReads < kMaxBadReads) {
                    backOff();
                    continue;
                }
                if (fWritten) {
                    return Failed("The box file of " + Quoted(strBoxName) +
                                  " was saved but could not be read back to check it.");
                }
                if (!fAnswered) {
                    return Failed(ReadFailure(quirks, read, strBoxName));
                }
                return Failed("The box file of " + Quoted(strBoxName) + " is not a box file.");
            }
            XmlElement documents = xmlBox.SelectFirstAnywhere("documents");
            if (!documents) {
                return Failed("The box file of " + Quoted(strBoxName) + " has no documents list.");
            }
            if (fWritten) {
                // Servers that take If-Match and ignore it let another
                // writer's PUT overwrite ours: write again when ours is gone.
                if (HoldsStatus(documents, strDocName, fRemove, fNew)) {
                    return UpdateResult{true, {}};
                }
                if (++iConflicts >= kMaxWrites) {
                    break;
                }
                fWritten = false;
                backOff();
                continue;
            }
            std::string strIfMatch = read.strETag;
            if (IsWeakETag(strIfMatch)) {
                if (weakWaited < kMaxWeakWait) {
                    const auto started = Clock::now();
                    wait(std::chrono::milliseconds(std::uniform_int_distribution<int>(150, 300)(rng)));
                    weakWaited += Clock::now() - started;
                    continue;
                }
                // A server whose tags stay weak is treated as one without
                // tags: the plain PUT, still checked by the read-back.
                strIfMatch.clear();
            }

            ApplyStatus(documents, strDocName, fRemove, fNew);

            HttpRequest request;
            request.strMethod = "PUT";
            request.strURL = strPath;
            request.strBody = xmlBox.Xml();
            // Empty: a server without tags gets the plain PUT.
            request.strIfMatch = quirks.IfMatch(strIfMatch);
            HttpResponse written = PutDocument(std::move(request));
            if (quirks.IsLostRace(written)) {
                if (++iConflicts >= kMaxWrites) {
                    break;
                }
                backOff();
                continue;
            }
            if (!written.IsSuccess()) {
                return Failed("Could not save the box file of " + Quoted(strBoxName) + ": " +
                              DescribeTransferFailure(written) + ".");
            }
            fWritten = true;
            // Apache tests If-Match before it takes the body, without a lock:
            // two writers holding the same tag can both pass, and the later
            // rename wins. A short pause lets such a racing write land before
            // the read-back looks for ours.
            wait(kSettleBeforeReadBack);
        }
        return Failed("The box file of " + Quoted(strBoxName) +
                      " kept changing on the server; the change was not saved. Please try again.");
    } catch (const std::exception& e) {
        return Failed("The box file of " + Quoted(strBoxName) + " could not be updated: " + e.what());
    }
}

}  // namespace parvane
