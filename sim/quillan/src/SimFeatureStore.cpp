/*
 * Holds a simulated feature tree and serves the queries and changes of an SDK-style feature API,
 * plus test controls that reshape the tree at run time. Features are defined in order, then
 * finalize builds the depth-first order, adds selector and TLParamsLocked invalidation links and
 * records initial values; rebuildWalk derives the visible list that lookups use. Each operation
 * takes the mutex and checks existence, availability, type, lock state and scripted faults before
 * touching a plain value, a per-selection instance or a hook. Invalidations gather in the group's
 * pending list under the lock and are fired, deduplicated, after it is released; external hooks
 * are also called outside the lock.
 */
#include "SimFeatureStore.h"

#include "OrvSdk.h"
#include "SimInvalidation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

namespace quillan {

namespace {

constexpr int kOk = ORV_SUCCESS;
constexpr int kInvalidHandle = ORV_ERROR_INVALID_HANDLE;
constexpr int kInvalidArgument = ORV_ERROR_INVALID_ARGUMENT;
constexpr int kAccessDenied = ORV_ERROR_ACCESS_DENIED;
constexpr int kEndOfList = ORV_ERROR_END_OF_LIST;
constexpr int kNotAvailable = ORV_ERROR_NOT_AVAILABLE;
constexpr int kOutOfRange = ORV_ERROR_OUT_OF_RANGE;
constexpr int kTimeout = ORV_ERROR_TIMEOUT;

// Error text is optional: callers pass null when they only need the result code.
void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal. Text without a leading minus goes through
// strtoull, so the full unsigned 64-bit range parses and is stored through the signed cast. Empty
// text, a trailing character or an errno overflow rejects the input.
bool parseInt(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const char* s = text.c_str();
    long long v;
    if (text[0] == '-')
        v = std::strtoll(s, &end, 0);
    else
        v = static_cast<long long>(std::strtoull(s, &end, 0));
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

// Succeeds only when the whole text is consumed. out is written even when parsing fails, so
// callers must discard it on false.
bool parseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Writes a backslash as two backslashes and a newline as backslash-n, so a string value stays on
// one snapshot line. unescapeText reverses this.
std::string escapeText(const std::string& s)
{
    std::string r;
    for (char c : s) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r;
}

// Any escaped character other than n stands for itself. A lone trailing backslash is kept as is.
std::string unescapeText(const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            r += s[i] == 'n' ? '\n' : s[i];
        } else {
            r += s[i];
        }
    }
    return r;
}

} // namespace

SimFeatureStore::SimFeatureStore(std::string moduleName, std::shared_ptr<SimStoreGroup> group)
    : moduleName_(std::move(moduleName)), group_(std::move(group))
{
}

SimFeatureStore::~SimFeatureStore()
{
    // Removes this store from the invalidation registry before its members are destroyed.
    SimInvalidation::instance().removeStore(this);
}

// ---------------------------------------------------------------------------
// Definition
// ---------------------------------------------------------------------------

SimFeature& SimFeatureStore::define(SimFeature feature)
{
    // Ids are positions in defs_. A repeated name points byName_ at the newest definition. The
    // returned reference is valid only until the next define, because push_back may move defs_.
    const uint32_t id = static_cast<uint32_t>(defs_.size());
    byName_[feature.name] = id;
    if (feature.displayName.empty())
        feature.displayName = feature.name;
    defs_.push_back(std::move(feature));
    return defs_.back();
}

void SimFeatureStore::finalize()
{
    // Children of each category in definition order.
    std::unordered_map<std::string, std::vector<uint32_t>> children;
    // A feature with no category is the root. If several have none, the last one defined wins and
    // the others stay out of order_.
    uint32_t root = npos;
    for (uint32_t id = 0; id < defs_.size(); ++id) {
        if (defs_[id].category.empty())
            root = id;
        else
            children[defs_[id].category].push_back(id);
    }
    order_.clear();
    if (root != npos) {
        // Depth-first walk with an explicit stack; children are pushed in reverse so they pop in
        // definition order. Each level is the parent's level + 1 plus the feature's extraDepth: a
        // root with extraDepth 0 gets level 0, and its child with extraDepth 1 gets level 2.
        // Features whose category is never reached are not in order_.
        std::vector<std::pair<uint32_t, int>> stack{{root, 0}};
        while (!stack.empty()) {
            auto [id, level] = stack.back();
            stack.pop_back();
            SimFeature& f = defs_[id];
            f.level = static_cast<uint8_t>(level + f.extraDepth);
            order_.push_back(id);
            auto it = children.find(f.name);
            if (it == children.end())
                continue;
            for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
                stack.push_back({*c, f.level + 1});
        }
    }

    // Adds each target once, so a selector listed twice or a repeated finalize creates no
    // duplicate links.
    auto addLink = [](SimFeature& f, const std::string& target) {
        if (std::find(f.invalidates.begin(), f.invalidates.end(), target) == f.invalidates.end())
            f.invalidates.push_back(target);
    };
    SimFeature* tl = findMutable("TLParamsLocked");
    for (SimFeature& f : defs_) {
        // The defined value, which resetValues restores.
        f.initialValue = f.value;
        // A change of a selector invalidates every feature it selects.
        for (const std::string& s : f.selectors)
            if (SimFeature* sel = findMutable(s))
                addLink(*sel, f.name);
        // TLParamsLocked invalidates each feature marked lockedByTL, since lockedNow reads its
        // value for them.
        if (tl && f.lockedByTL)
            addLink(*tl, f.name);
    }
    rebuildWalk();
}

void SimFeatureStore::linkInvalidation(const std::string& name, SimFeatureStore* other,
                                       const std::string& otherName)
{
    // An invalidation of name in this store also queues otherName in other (see collectByName).
    // Repeated links are not filtered here; fire drops repeated pairs.
    links_[name].push_back({other, otherName});
}

void SimFeatureStore::rebuildWalk()
{
    walk_.clear();
    for (uint32_t id : order_) {
        const SimFeature* f = &defs_[id];
        bool hidden = false;
        // A feature is hidden when it or any ancestor category is absent. A category name that
        // finds no feature ends the climb, and the feature counts as visible.
        while (f) {
            if (f->absent) {
                hidden = true;
                break;
            }
            f = f->category.empty() ? nullptr : find(f->category);
        }
        if (!hidden)
            walk_.push_back(id);
    }
}

// ---------------------------------------------------------------------------
// Helpers (lock held)
// ---------------------------------------------------------------------------

SimFeature* SimFeatureStore::byId(uint32_t id)
{
    // Ids index defs_ directly, including hidden features. Only findByName, featureAt and exists
    // consult walk_.
    return id < defs_.size() ? &defs_[id] : nullptr;
}

const SimFeature* SimFeatureStore::byId(uint32_t id) const
{
    return id < defs_.size() ? &defs_[id] : nullptr;
}

const SimFeature* SimFeatureStore::find(const std::string& name) const
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &defs_[it->second];
}

SimFeature* SimFeatureStore::findMutable(const std::string& name)
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &defs_[it->second];
}

SimSelection SimFeatureStore::selectionOf(const SimFeature& f) const
{
    // Collects f's current selector state as names, entry text and values in selector order.
    // Selectors that are not defined are skipped, so sel.key() covers only known selectors.
    SimSelection sel;
    for (const std::string& s : f.selectors) {
        const SimFeature* sf = find(s);
        if (!sf)
            continue;
        // A selector that is itself selected (FilenameIndex by FileSelector)
        // counts with its current instance.
        const int64_t v = valueAt(*sf, sf->selectors.empty() ? SimSelection{} : selectionOf(*sf)).i;
        std::string text = std::to_string(v);
        // An enumeration value that matches no entry stays as its decimal text.
        if (sf->type == SimType::Enumeration) {
            for (const SimEnumEntry& e : sf->entries)
                if (e.value == v) {
                    text = e.name;
                    break;
                }
        }
        sel.names.push_back(s);
        sel.entries.push_back(text);
        sel.values.push_back(v);
    }
    return sel;
}

SimValue SimFeatureStore::valueAt(const SimFeature& f, const SimSelection& sel) const
{
    // Resolution order: compute hook; then the plain value when nothing selects f; then the stored
    // instance for this selection; then instanceDefault; finally the plain value, which serves as
    // the fallback for every unset instance.
    if (f.compute)
        return f.compute(*this, sel);
    if (sel.names.empty())
        return f.value;
    auto it = f.instances.find(sel.key());
    if (it != f.instances.end())
        return it->second;
    if (f.instanceDefault)
        return f.instanceDefault(*this, sel);
    return f.value;
}

void SimFeatureStore::assignAt(SimFeature& f, const SimSelection& sel, const SimValue& v)
{
    // An unselected feature keeps one value. A selected one stores per selection key and leaves
    // f.value as the fallback.
    if (sel.names.empty())
        f.value = v;
    else
        f.instances[sel.key()] = v;
}

SimValue SimFeatureStore::valueOf(const std::string& name) const
{
    const SimFeature* f = find(name);
    return f ? valueAt(*f, selectionOf(*f)) : SimValue{};
}

std::string SimFeatureStore::entryNameOf(const std::string& name) const
{
    const SimFeature* f = find(name);
    if (!f)
        return {};
    // Matches against all entries, including unavailable ones, unlike getEnumName.
    const int64_t v = valueAt(*f, selectionOf(*f)).i;
    for (const SimEnumEntry& e : f->entries)
        if (e.value == v)
            return e.name;
    return {};
}

SimRange SimFeatureStore::rangeOf(const SimFeature& f, const SimSelection& sel) const
{
    SimRange r = f.range;
    // Once setRange has overridden the range, rangeFn is skipped for every selection and the
    // stored range is returned.
    if (f.rangeFn && !f.rangeOverridden)
        f.rangeFn(*this, sel, r);
    return r;
}

bool SimFeatureStore::isAvailable(const SimFeature& f, const SimSelection& sel) const
{
    if (f.absent || !f.available)
        return false;
    if (f.availableFn && !f.availableFn(*this, sel))
        return false;
    // Any unavailable or absent ancestor category makes f unavailable. The climb stops at the root
    // or at a category name that is not defined.
    for (const SimFeature* c = f.category.empty() ? nullptr : find(f.category); c;
         c = c->category.empty() ? nullptr : find(c->category))
        if (!c->available || c->absent)
            return false;
    return true;
}

std::vector<const SimEnumEntry*> SimFeatureStore::availableEntries(const SimFeature& f,
                                                                  const SimSelection& sel) const
{
    std::vector<const SimEnumEntry*> out;
    for (const SimEnumEntry& e : f.entries)
        if (e.available && (!f.entryFilter || f.entryFilter(*this, sel, e)))
            out.push_back(&e);
    return out;
}

bool SimFeatureStore::lockedNow(const SimFeature& f, bool readOnly) const
{
    // A read-only client sees everything as locked. Otherwise a feature is locked by a test lock,
    // RO access, or TLParamsLocked = 1 for features marked lockedByTL; TLParamsLocked is read
    // without selection.
    if (readOnly || f.testLocked || f.access == SimAccess::RO)
        return true;
    if (f.lockedByTL) {
        const SimFeature* tl = find("TLParamsLocked");
        if (tl && valueAt(*tl, SimSelection{}).i == 1)
            return true;
    }
    return false;
}

int SimFeatureStore::checkFault(SimFeature& f, SimOp op)
{
    auto it = f.faults.find(op);
    if (it == f.faults.end())
        return kOk;
    SimFault& fault = it->second;
    // A scripted fault first lets `after` calls pass, then returns its code. A positive remaining
    // counts down and erases the fault on its last use; zero or less keeps it for good. Example:
    // after 2, remaining 1 means calls 1 and 2 succeed, call 3 fails, and call 4 succeeds.
    if (fault.after > 0) {
        --fault.after;
        return kOk;
    }
    const int code = fault.code;
    if (fault.remaining > 0 && --fault.remaining == 0)
        f.faults.erase(it);
    return code;
}

int SimFeatureStore::validate(const SimFeature& f, const SimSelection& sel, const SimValue& v) const
{
    const SimRange r = rangeOf(f, sel);
    switch (f.type) {
    case SimType::Integer:
        if (v.i < r.intMin || v.i > r.intMax)
            return kOutOfRange;
        // The increment counts from intMin: with min 4 and increment 4, 8 passes and 6 fails
        // because (6-4)%4 = 2.
        if (r.intInc > 0 && (v.i - r.intMin) % r.intInc != 0)
            return kOutOfRange;
        return kOk;
    case SimType::Float:
        // NaN fails every comparison, so it is refused explicitly. Only the bounds are checked for
        // floats.
        if (std::isnan(v.f) || v.f < r.floatMin || v.f > r.floatMax)
            return kOutOfRange;
        return kOk;
    case SimType::String:
        // A maxLength of zero or less means no limit.
        if (f.maxLength > 0 && v.s.size() > static_cast<size_t>(f.maxLength))
            return kOutOfRange;
        return kOk;
    case SimType::Enumeration:
        // Only entries currently offered are accepted, so an unavailable or filtered-out entry is
        // out of range.
        for (const SimEnumEntry* e : availableEntries(f, sel))
            if (e->value == v.i)
                return kOk;
        return kOutOfRange;
    default:
        return kOk;
    }
}

int SimFeatureStore::writeLocked(SimFeature& f, const SimSelection& sel, const SimValue& v)
{
    int rc = kOk;
    // A store hook replaces the plain assignment and may refuse. Invalidation is queued only for a
    // successful write, and the caller must hold the lock and fire the pending items afterwards.
    if (f.store)
        rc = f.store(*this, sel, v);
    else
        assignAt(f, sel, v);
    if (rc == kOk)
        collectInvalidation(f);
    return rc;
}

void SimFeatureStore::collectByName(const std::string& name) const
{
    // Queues this store's name plus every linked store and name. The shared group list lets one
    // operation gather work for several stores before a single fire.
    group_->pending.push_back({this, name});
    auto it = links_.find(name);
    if (it != links_.end())
        for (const auto& link : it->second)
            group_->pending.push_back({link.first, link.second});
}

void SimFeatureStore::collectInvalidation(const SimFeature& f) const
{
    // Volatile features are never queued, neither for their own write nor as an invalidation
    // target.
    if (!f.isVolatile)
        collectByName(f.name);
    for (const std::string& n : f.invalidates) {
        const SimFeature* t = find(n);
        if (t && !t->isVolatile)
            collectByName(n);
    }
}

std::vector<std::pair<const SimFeatureStore*, std::string>> SimFeatureStore::takePending() const
{
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    // Takes the whole group list, including items queued by other stores of the group.
    items.swap(group_->pending);
    return items;
}

void SimFeatureStore::fire(const std::vector<std::pair<const SimFeatureStore*, std::string>>& items)
{
    // Called without the lock. Each (store, name) pair fires once per batch, in the order it was
    // first queued.
    std::set<std::pair<const SimFeatureStore*, std::string>> seen;
    for (const auto& item : items)
        if (seen.insert(item).second)
            SimInvalidation::instance().fire(item.first, item.second);
}

// ---------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------

int SimFeatureStore::findByName(const std::string& name, uint32_t* id) const
{
    std::lock_guard<std::mutex> lock(mutex());
    auto it = byName_.find(name);
    // Hidden features answer not available, the same as unknown names.
    if (it == byName_.end() || std::find(walk_.begin(), walk_.end(), it->second) == walk_.end())
        return kNotAvailable;
    *id = it->second;
    return kOk;
}

int SimFeatureStore::featureAt(uint32_t index, uint32_t* id) const
{
    std::lock_guard<std::mutex> lock(mutex());
    // index counts positions in walk_, not ids. The list changes when setAbsent rebuilds it.
    if (index >= walk_.size())
        return kEndOfList;
    *id = walk_[index];
    return kOk;
}

size_t SimFeatureStore::listSize() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return walk_.size();
}

std::string SimFeatureStore::nameOf(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex());
    const SimFeature* f = byId(id);
    return f ? f->name : std::string();
}

bool SimFeatureStore::exists(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex());
    return std::find(walk_.begin(), walk_.end(), id) != walk_.end();
}

// ---------------------------------------------------------------------------
// Feature operations
// ---------------------------------------------------------------------------

int SimFeatureStore::info(uint32_t id, SimFeatureInfo& out, bool readOnly)
{
    std::lock_guard<std::mutex> lock(mutex());
    SimFeature* f = byId(id);
    if (!f)
        return kInvalidHandle;
    // An absent feature answers not available even though its id still resolves.
    if (f->absent)
        return kNotAvailable;
    // A scripted Info fault fails the call before out is touched.
    if (int rc = checkFault(*f, SimOp::Info))
        return rc;
    const SimSelection sel = selectionOf(*f);
    out = SimFeatureInfo{};
    out.type = f->type;
    out.name = f->name;
    out.rootName = f->rootName;
    out.displayName = f->displayName;
    out.toolTip = f->toolTip;
    out.unit = f->unit;
    out.level = f->level;
    out.visibility = f->visibility;
    out.available = isAvailable(*f, sel);
    // Commands and categories are never readable. Categories are never writable; commands are
    // writable unless locked.
    out.readable = f->readable() && f->type != SimType::Command && f->type != SimType::Category;
    const bool categoryOrCommand = f->type == SimType::Category || f->type == SimType::Command;
    // Commands and categories ignore TLParamsLocked and RO access; only readOnly or a test lock
    // locks them.
    out.locked = categoryOrCommand ? (readOnly || f->testLocked) : lockedNow(*f, readOnly);
    out.writable = !out.locked && f->type != SimType::Category;
    out.range = rangeOf(*f, sel);
    out.representation = f->representation;
    out.displayNotation = f->displayNotation;
    out.displayPrecision = f->displayPrecision;
    out.maxLength = f->maxLength;
    out.registerLength = f->registerLength;
    if (f->type == SimType::Enumeration) {
        const int64_t current = valueAt(*f, sel).i;
        int32_t count = 0;
        int32_t index = -1;
        for (const SimEnumEntry* e : availableEntries(*f, sel)) {
            if (e->value == current && index < 0)
                index = count;
            ++count;
        }
        out.enumCount = count;
        // enumIndex is the first offered entry that holds the current value, or enumCount when
        // none does. For example, with offered A=0 and B=1 and a value of 5, both count and index
        // are 2.
        out.enumIndex = index < 0 ? count : index;
    }
    return kOk;
}

int SimFeatureStore::description(uint32_t id, std::string& out)
{
    std::lock_guard<std::mutex> lock(mutex());
    const SimFeature* f = byId(id);
    if (!f)
        return kInvalidHandle;
    if (f->absent)
        return kNotAvailable;
    out = f->description;
    return kOk;
}

int SimFeatureStore::getValue(uint32_t id, SimType expected, SimValue& out, bool* outOfRange)
{
    std::function<int(SimValue&)> external;
    {
        std::lock_guard<std::mutex> lock(mutex());
        SimFeature* f = byId(id);
        if (!f)
            return kInvalidHandle;
        const SimSelection sel = selectionOf(*f);
        if (!isAvailable(*f, sel))
            return kNotAvailable;
        if (f->type != expected)
            return kInvalidArgument;
        if (!f->readable())
            return kAccessDenied;
        if (int rc = checkFault(*f, SimOp::Get))
            return rc;
        // The external getter is copied and called after the lock is released, so a hook that
        // calls back into the store does not deadlock on its std::mutex.
        if (f->external.get) {
            external = f->external.get;
        } else {
            out = valueAt(*f, sel);
            if (outOfRange) {
                const SimRange r = rangeOf(*f, sel);
                *outOfRange = f->type == SimType::Integer && (out.i < r.intMin || out.i > r.intMax);
            }
            return kOk;
        }
    }
    if (outOfRange)
        *outOfRange = false;
    return external(out);
}

int SimFeatureStore::setValue(uint32_t id, SimType expected, const SimValue& value, bool readOnly)
{
    std::function<int(const SimValue&)> external;
    SimFeature* f = nullptr;
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    int rc = kOk;
    {
        std::lock_guard<std::mutex> lock(mutex());
        f = byId(id);
        if (!f)
            return kInvalidHandle;
        const SimSelection sel = selectionOf(*f);
        // The order of these checks decides which code a caller sees: handle, availability, type,
        // lock, fault, then range.
        if (!isAvailable(*f, sel))
            return kNotAvailable;
        if (f->type != expected)
            return kInvalidArgument;
        if (lockedNow(*f, readOnly))
            return kAccessDenied;
        if ((rc = checkFault(*f, SimOp::Set)))
            return rc;
        if ((rc = validate(*f, sel, value)))
            return rc;
        // An external setter runs after the lock is released. Invalidation is queued only if it
        // succeeds, through the f pointer taken under the lock.
        if (f->external.set)
            external = f->external.set;
        else
            rc = writeLocked(*f, sel, value);
        items = takePending();
    }
    if (external) {
        rc = external(value);
        if (rc == kOk) {
            std::lock_guard<std::mutex> lock(mutex());
            collectInvalidation(*f);
            items = takePending();
        }
    }
    fire(items);
    return rc;
}

int SimFeatureStore::getEnumName(uint32_t id, std::string& out)
{
    SimValue v;
    int rc = getValue(id, SimType::Enumeration, v);
    out.clear();
    // out is cleared first, so any failure leaves it empty.
    if (rc != kOk)
        return rc;
    std::lock_guard<std::mutex> lock(mutex());
    // The value is looked up among offered entries only; a value no offered entry matches gives
    // out of range.
    const SimFeature& f = defs_[id];
    for (const SimEnumEntry* e : availableEntries(f, selectionOf(f)))
        if (e->value == v.i) {
            out = e->name;
            return kOk;
        }
    return kOutOfRange;
}

int SimFeatureStore::setEnumName(uint32_t id, const std::string& entry, bool readOnly)
{
    int64_t value = 0;
    {
        std::lock_guard<std::mutex> lock(mutex());
        const SimFeature* f = byId(id);
        if (!f)
            return kInvalidHandle;
        if (f->type != SimType::Enumeration)
            return kInvalidArgument;
        const SimSelection current = selectionOf(*f);
        const auto offered = availableEntries(*f, current);
        auto it = std::find_if(offered.begin(), offered.end(),
                               [&](const SimEnumEntry* e) { return e->name == entry; });
        if (it == offered.end()) {
            // A missing entry is refused after the lock and availability tests.
            const SimSelection sel = selectionOf(*f);
            if (!isAvailable(*f, sel))
                return kNotAvailable;
            if (lockedNow(*f, readOnly))
                return kAccessDenied;
            return kOutOfRange;
        }
        value = (*it)->value;
    }
    // The lock is dropped before setValue, which repeats every check. Here only the entry name was
    // mapped to its value.
    return setValue(id, SimType::Enumeration, SimValue::ofInt(value), readOnly);
}

int SimFeatureStore::enumEntry(uint32_t id, int32_t index, std::string& name, int64_t& value)
{
    std::lock_guard<std::mutex> lock(mutex());
    SimFeature* f = byId(id);
    if (!f)
        return kInvalidHandle;
    // A negative index or a non-enumeration reads as end of list, so enumeration loops simply
    // stop.
    if (f->type != SimType::Enumeration || index < 0)
        return kEndOfList;
    if (int rc = checkFault(*f, SimOp::Enum))
        return rc;
    // Indexes run over offered entries only, so they shift when an entry's availability changes.
    const auto offered = availableEntries(*f, selectionOf(*f));
    if (static_cast<size_t>(index) >= offered.size())
        return kEndOfList;
    name = offered[index]->name;
    value = offered[index]->value;
    return kOk;
}

int SimFeatureStore::execute(uint32_t id, uint32_t timeoutMs, bool readOnly)
{
    SimFeature* f = nullptr;
    int slow = 0;
    {
        std::lock_guard<std::mutex> lock(mutex());
        f = byId(id);
        if (!f)
            return kInvalidHandle;
        if (!isAvailable(*f, selectionOf(*f)))
            return kNotAvailable;
        if (f->type != SimType::Command)
            return kInvalidArgument;
        if (readOnly || f->testLocked)
            return kAccessDenied;
        if (int rc = checkFault(*f, SimOp::Execute))
            return rc;
        // slowMs is copied so the wait happens without the lock.
        slow = f->slowMs;
    }
    if (slow > 0) {
        // Waits min(slow, timeout). For slow 500 and timeout 200, it sleeps 200 ms and returns a
        // timeout, and the action never runs.
        const int wait = std::min<int64_t>(slow, timeoutMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        if (slow > static_cast<int64_t>(timeoutMs))
            return kTimeout;
    }
    std::function<int(uint32_t)> external;
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    int rc = kOk;
    {
        std::lock_guard<std::mutex> lock(mutex());
        // The action runs with the lock held, so it must not call store methods that take the
        // lock.
        if (f->action)
            rc = f->action(*this);
        external = f->external.execute;
        // With an external hook, invalidation is queued only after the hook succeeds.
        if (rc == kOk && !external)
            collectInvalidation(*f);
        items = takePending();
    }
    if (rc == kOk && external) {
        rc = external(timeoutMs);
        if (rc == kOk) {
            std::lock_guard<std::mutex> lock(mutex());
            collectInvalidation(*f);
            auto more = takePending();
            items.insert(items.end(), more.begin(), more.end());
        }
    }
    fire(items);
    return rc;
}

int SimFeatureStore::checkRegister(SimFeature& f, uint64_t offset, size_t length, bool write, bool readOnly)
{
    // A non-register feature reports out of range. Writes check the lock state; reads check only
    // readability.
    if (f.type != SimType::Register)
        return kOutOfRange;
    if (!isAvailable(f, selectionOf(f)))
        return kNotAvailable;
    if (write ? lockedNow(f, readOnly) : !f.readable())
        return kAccessDenied;
    // Written to avoid overflow: offset 6 and length 4 on an 8-byte register fail, because 4 >
    // 8-6.
    if (offset > f.registerLength || length > f.registerLength - offset)
        return kOutOfRange;
    // The fault check comes last, so a scripted fault fires only on an otherwise valid access.
    // Writes use the Set fault and reads the Get fault.
    return checkFault(f, write ? SimOp::Set : SimOp::Get);
}

int SimFeatureStore::readRegister(uint32_t id, uint64_t offset, void* data, size_t length)
{
    std::function<int(uint64_t, void*, size_t)> read;
    uint64_t address = 0;
    {
        std::lock_guard<std::mutex> lock(mutex());
        SimFeature* f = byId(id);
        if (!f)
            return kInvalidHandle;
        if (int rc = checkRegister(*f, offset, length, false, false))
            return rc;
        // Without a backing, register bytes live in value.s, padded with zeros to registerLength
        // on each access.
        if (!registerBacking_.read) {
            std::string& bytes = f->value.s;
            bytes.resize(f->registerLength, '\0');
            std::memcpy(data, bytes.data() + offset, length);
            return kOk;
        }
        read = registerBacking_.read;
        // The backing address is registerAddress plus the offset. The backing call runs outside
        // the lock.
        address = f->registerAddress + offset;
    }
    return read(address, data, length);
}

int SimFeatureStore::writeRegister(uint32_t id, uint64_t offset, const void* data, size_t length,
                                   bool readOnly)
{
    std::function<int(uint64_t, const void*, size_t)> write;
    uint64_t address = 0;
    SimFeature* f = nullptr;
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    {
        std::lock_guard<std::mutex> lock(mutex());
        f = byId(id);
        if (!f)
            return kInvalidHandle;
        if (int rc = checkRegister(*f, offset, length, true, readOnly))
            return rc;
        if (!registerBacking_.write) {
            std::string& bytes = f->value.s;
            bytes.resize(f->registerLength, '\0');
            std::memcpy(&bytes[offset], data, length);
            collectInvalidation(*f);
            items = takePending();
        } else {
            write = registerBacking_.write;
            address = f->registerAddress + offset;
        }
    }
    // If the backing write fails, its code is returned and nothing is invalidated.
    if (write) {
        const int rc = write(address, data, length);
        if (rc != kOk)
            return rc;
        std::lock_guard<std::mutex> lock(mutex());
        collectInvalidation(*f);
        items = takePending();
    }
    fire(items);
    return kOk;
}

// ---------------------------------------------------------------------------
// Camera side and test control
// ---------------------------------------------------------------------------

int SimFeatureStore::parseReference(const std::string& reference, SimFeature*& f, SimSelection& sel,
                                    std::string* error)
{
    // Accepts Name or Name[Selector=Entry]... and starts from the current selection. For example,
    // Gain[GainSelector=Red] replaces only the GainSelector slot with Red's value; unnamed
    // selectors keep their current values.
    const size_t bracket = reference.find('[');
    const std::string name = reference.substr(0, bracket);
    f = findMutable(name);
    if (!f) {
        setError(error, "unknown feature " + name);
        return kNotAvailable;
    }
    sel = selectionOf(*f);
    size_t pos = bracket;
    while (pos != std::string::npos && pos < reference.size()) {
        const size_t close = reference.find(']', pos);
        const size_t eq = reference.find('=', pos);
        // Each group must start exactly at pos with '[' and have '=' before ']'. Any text between
        // groups, such as a space, is malformed.
        if (reference[pos] != '[' || close == std::string::npos || eq == std::string::npos || eq > close) {
            setError(error, "malformed selection in " + reference);
            return kInvalidArgument;
        }
        const std::string selName = reference.substr(pos + 1, eq - pos - 1);
        const std::string entry = reference.substr(eq + 1, close - eq - 1);
        auto it = std::find(sel.names.begin(), sel.names.end(), selName);
        const SimFeature* sf = find(selName);
        if (it == sel.names.end() || !sf) {
            setError(error, selName + " does not select " + name);
            return kInvalidArgument;
        }
        const size_t k = static_cast<size_t>(it - sel.names.begin());
        int64_t v = 0;
        if (sf->type == SimType::Enumeration) {
            auto e = std::find_if(sf->entries.begin(), sf->entries.end(),
                                  [&](const SimEnumEntry& x) { return x.name == entry; });
            if (e == sf->entries.end()) {
                setError(error, "no entry " + entry + " in " + selName);
                return kOutOfRange;
            }
            v = e->value;
        } else if (!parseInt(entry, v)) {
            setError(error, "bad selector value " + entry);
            return kOutOfRange;
        }
        sel.entries[k] = entry;
        sel.values[k] = v;
        pos = close + 1;
    }
    return kOk;
}

bool SimFeatureStore::parseValue(const SimFeature& f, const std::string& text, SimValue& out) const
{
    // Writes only the member that f's type uses, so the rest of out keeps its earlier content.
    switch (f.type) {
    case SimType::Integer:
        return parseInt(text, out.i);
    case SimType::Boolean:
        if (text == "1" || text == "true")
            out.i = 1;
        else if (text == "0" || text == "false")
            out.i = 0;
        else
            return false;
        return true;
    case SimType::Float:
        return parseDouble(text, out.f);
    case SimType::String:
        out.s = unescapeText(text);
        return true;
    case SimType::Enumeration:
        for (const SimEnumEntry& e : f.entries)
            if (e.name == text) {
                out.i = e.value;
                return true;
            }
        // Enumeration text may be any entry name, available or not, or a raw number.
        return parseInt(text, out.i);
    default:
        // Commands, categories and registers have no text form.
        return false;
    }
}

std::string SimFeatureStore::formatValue(const SimFeature& f, const SimValue& v) const
{
    switch (f.type) {
    case SimType::Integer:
    case SimType::Boolean:
        return std::to_string(v.i);
    case SimType::Float: {
        char buf[64];
        // %.17g gives enough digits for a double to come back exactly through parseDouble.
        std::snprintf(buf, sizeof buf, "%.17g", v.f);
        return buf;
    }
    case SimType::String:
        return escapeText(v.s);
    case SimType::Enumeration:
        for (const SimEnumEntry& e : f.entries)
            if (e.value == v.i)
                return e.name;
        // A value with no entry is written as its number, which parseValue reads back.
        return std::to_string(v.i);
    default:
        return {};
    }
}

int SimFeatureStore::forceSet(const std::string& reference, const std::string& text, std::string* error)
{
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    int rc = kOk;
    {
        std::lock_guard<std::mutex> lock(mutex());
        SimFeature* f = nullptr;
        SimSelection sel;
        if ((rc = parseReference(reference, f, sel, error)))
            return rc;
        // A test-side write: it skips availability, locks, faults and range validation, but still
        // runs the store hook and invalidation. v starts from the current value, so only its
        // type's member changes.
        SimValue v = valueAt(*f, sel);
        if (!parseValue(*f, text, v)) {
            setError(error, "bad value " + text + " for " + f->name);
            return kOutOfRange;
        }
        // A computed feature without a store hook has nowhere to keep a value, so it is refused.
        if (f->compute && !f->store) {
            setError(error, f->name + " is computed by the camera");
            return kAccessDenied;
        }
        rc = writeLocked(*f, sel, v);
        items = takePending();
    }
    fire(items);
    return rc;
}

int SimFeatureStore::setRange(const std::string& name, const std::string& minText,
                              const std::string& maxText, const std::string& incText, std::string* error)
{
    {
        std::lock_guard<std::mutex> lock(mutex());
        SimFeature* f = findMutable(name);
        if (!f || !f->isNumeric()) {
            setError(error, "no numeric feature " + name);
            return kNotAvailable;
        }
        // Starts from the effective range, so an empty increment keeps the current one.
        SimRange r = rangeOf(*f, selectionOf(*f));
        bool ok = true;
        if (f->type == SimType::Integer) {
            ok = parseInt(minText, r.intMin) && parseInt(maxText, r.intMax)
                 && (incText.empty() || parseInt(incText, r.intInc));
        } else {
            ok = parseDouble(minText, r.floatMin) && parseDouble(maxText, r.floatMax)
                 && (incText.empty() || parseDouble(incText, r.floatInc));
        }
        if (!ok) {
            setError(error, "bad range for " + name);
            return kOutOfRange;
        }
        // Stored once for all selections. rangeOverridden then masks rangeFn.
        f->range = r;
        f->rangeOverridden = true;
    }
    // Invalidation runs after the lock is released, because invalidate takes the lock again.
    return invalidate(name);
}

int SimFeatureStore::setAbsent(const std::string& name, bool absent)
{
    std::lock_guard<std::mutex> lock(mutex());
    SimFeature* f = findMutable(name);
    if (!f)
        return kNotAvailable;
    // Only the walk is rebuilt; no invalidation is fired.
    f->absent = absent;
    rebuildWalk();
    return kOk;
}

int SimFeatureStore::setFlag(const std::string& name, bool SimFeature::*flag, bool value)
{
    {
        std::lock_guard<std::mutex> lock(mutex());
        SimFeature* f = findMutable(name);
        if (!f)
            return kNotAvailable;
        // Sets one bool member through the pointer-to-member, then invalidates this feature alone,
        // not its invalidates list.
        f->*flag = value;
    }
    return invalidate(name);
}

int SimFeatureStore::setAvailable(const std::string& name, bool available)
{
    return setFlag(name, &SimFeature::available, available);
}

int SimFeatureStore::setLocked(const std::string& name, bool locked)
{
    return setFlag(name, &SimFeature::testLocked, locked);
}

int SimFeatureStore::setReadable(const std::string& name, bool readable)
{
    return setFlag(name, &SimFeature::readableOverride, readable);
}

int SimFeatureStore::changeEntry(const std::string& name, const std::string& entry,
                                 const std::function<bool(SimEnumEntry&)>& change)
{
    {
        std::lock_guard<std::mutex> lock(mutex());
        SimFeature* f = findMutable(name);
        if (!f || f->type != SimType::Enumeration)
            return kNotAvailable;
        auto e = std::find_if(f->entries.begin(), f->entries.end(),
                              [&](const SimEnumEntry& x) { return x.name == entry; });
        // The callback may refuse, as renameEntry does for an empty name. That gives out of range
        // with nothing invalidated.
        if (e == f->entries.end() || !change(*e))
            return kOutOfRange;
    }
    return invalidate(name);
}

int SimFeatureStore::setEntryAvailable(const std::string& name, const std::string& entry, bool available)
{
    return changeEntry(name, entry, [available](SimEnumEntry& e) {
        e.available = available;
        return true;
    });
}

int SimFeatureStore::renameEntry(const std::string& name, const std::string& entry, const std::string& newName)
{
    return changeEntry(name, entry, [&newName](SimEnumEntry& e) {
        if (newName.empty())
            return false;
        e.name = newName;
        return true;
    });
}

int SimFeatureStore::addFault(const std::string& name, SimOp op, SimFault fault)
{
    std::lock_guard<std::mutex> lock(mutex());
    SimFeature* f = findMutable(name);
    if (!f)
        return kNotAvailable;
    // Each operation holds one fault; a new fault replaces the old one along with its counters.
    f->faults[op] = fault;
    return kOk;
}

void SimFeatureStore::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex());
    for (SimFeature& f : defs_) {
        f.faults.clear();
        // Also clears command slowness set by setSlow.
        f.slowMs = 0;
    }
}

int SimFeatureStore::setSlow(const std::string& name, int ms)
{
    std::lock_guard<std::mutex> lock(mutex());
    SimFeature* f = findMutable(name);
    if (!f)
        return kNotAvailable;
    f->slowMs = ms;
    return kOk;
}

int SimFeatureStore::invalidate(const std::string& name)
{
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (!find(name))
            return kNotAvailable;
        collectByName(name);
        items = takePending();
    }
    fire(items);
    return kOk;
}

void SimFeatureStore::invalidateAll()
{
    std::vector<std::pair<const SimFeatureStore*, std::string>> items;
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Only visible non-category features are queued, though their links still pull in linked
        // stores.
        for (uint32_t id : walk_)
            if (defs_[id].type != SimType::Category)
                collectByName(defs_[id].name);
        items = takePending();
    }
    fire(items);
}

std::string SimFeatureStore::stateText(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex());
    std::ostringstream out;
    auto line = [&](const SimFeature& f) {
        const SimSelection sel = selectionOf(f);
        out << f.name << sel.key() << "=";
        // Values of hooked, register, command and category features are left out, so printing
        // never calls an external getter. locked shows the state for a writable client.
        if (f.type != SimType::Category && f.type != SimType::Command && f.type != SimType::Register
            && !f.external.get)
            out << formatValue(f, valueAt(f, sel));
        out << " available=" << (isAvailable(f, sel) ? 1 : 0)
            << " locked=" << (lockedNow(f, false) ? 1 : 0)
            << " readable=" << (f.readable() ? 1 : 0) << "\n";
    };
    // A named feature is printed even when hidden. An unknown name gives empty text.
    if (!name.empty()) {
        if (const SimFeature* f = find(name))
            line(*f);
        return out.str();
    }
    for (uint32_t id : walk_)
        line(defs_[id]);
    return out.str();
}

int SimFeatureStore::bindExternal(const std::string& name, SimExternalHooks hooks)
{
    std::lock_guard<std::mutex> lock(mutex());
    SimFeature* f = findMutable(name);
    if (!f)
        return kNotAvailable;
    // Replaces all hooks at once. An empty member of hooks falls back to the stored-value path.
    f->external = std::move(hooks);
    return kOk;
}

// ---------------------------------------------------------------------------
// Settings and user sets
// ---------------------------------------------------------------------------

std::vector<SimSelection> SimFeatureStore::allSelections(const SimFeature& f) const
{
    // Builds the Cartesian product of selector values, starting from one empty selection, so a
    // feature with no selectors yields exactly that one. Enumerations contribute every entry,
    // available or not; integers step from intMin to intMax by intInc, or by 1 if it is unset. Two
    // selectors with 2 and 3 options give 6 selections.
    std::vector<SimSelection> result{SimSelection{}};
    for (const std::string& s : f.selectors) {
        const SimFeature* sf = find(s);
        if (!sf)
            continue;
        std::vector<std::pair<std::string, int64_t>> options;
        if (sf->type == SimType::Enumeration) {
            for (const SimEnumEntry& e : sf->entries)
                options.push_back({e.name, e.value});
        } else {
            // Integer selectors use their unselected range.
            const SimRange r = rangeOf(*sf, SimSelection{});
            const int64_t step = r.intInc > 0 ? r.intInc : 1;
            for (int64_t v = r.intMin; v <= r.intMax; v += step)
                options.push_back({std::to_string(v), v});
        }
        std::vector<SimSelection> next;
        for (const SimSelection& base : result)
            for (const auto& o : options) {
                SimSelection x = base;
                x.names.push_back(s);
                x.entries.push_back(o.first);
                x.values.push_back(o.second);
                next.push_back(std::move(x));
            }
        result.swap(next);
    }
    return result;
}

std::vector<std::string> SimFeatureStore::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex());
    std::set<std::string> selectorNames;
    for (const SimFeature& f : defs_)
        for (const std::string& s : f.selectors)
            selectorNames.insert(s);
    // Saves only writable, persistent values that have their own storage. Hooked, RO, test-locked,
    // and computed-without-store features are skipped, as are types with no text form.
    auto stored = [&](const SimFeature& f) {
        if (!f.persistent || f.access != SimAccess::RW || f.testLocked || f.external.get
            || (f.compute && !f.store))
            return false;
        return f.type == SimType::Integer || f.type == SimType::Float || f.type == SimType::Boolean
               || f.type == SimType::String || f.type == SimType::Enumeration;
    };
    std::vector<std::string> lines;
    // Pass 0 writes ordinary features and pass 1 writes selectors, so on restore the selectors'
    // own values come after every selected value.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t id : walk_) {
            const SimFeature& f = defs_[id];
            if (!stored(f) || (selectorNames.count(f.name) > 0) != (pass == 1))
                continue;
            for (const SimSelection& sel : allSelections(f)) {
                // Instances whose selection makes f unavailable are not saved.
                if (!isAvailable(f, sel))
                    continue;
                const SimValue v = valueAt(f, sel);
                // An enumeration whose value matches no offered entry has nothing to restore.
                if (f.type == SimType::Enumeration && validate(f, sel, v) != kOk)
                    continue;
                lines.push_back(f.name + sel.key() + "=" + formatValue(f, v));
            }
        }
    }
    return lines;
}

int SimFeatureStore::applyLine(const std::string& line, bool readOnly, std::string* error)
{
    std::lock_guard<std::mutex> lock(mutex());
    // '=' is searched after the last ']', so the '=' inside brackets is not taken as the value
    // separator. Gain[GainSelector=Red]=2 splits before the 2.
    const size_t close = line.rfind(']');
    const size_t eq = line.find('=', close == std::string::npos ? 0 : close);
    if (eq == std::string::npos) {
        setError(error, "malformed line: " + line);
        return kOutOfRange;
    }
    SimFeature* f = nullptr;
    SimSelection sel;
    // Every reference failure maps to out of range, whatever code parseReference gave.
    if (parseReference(line.substr(0, eq), f, sel, error) != kOk)
        return kOutOfRange;
    SimValue v;
    if (!parseValue(*f, line.substr(eq + 1), v)) {
        setError(error, "bad value in line: " + line);
        return kOutOfRange;
    }
    // Unlike forceSet, this honours availability, locks and range. Queued invalidations are not
    // fired here; they stay in the group's pending list until a later operation takes them.
    if (!isAvailable(*f, sel))
        return kNotAvailable;
    if (lockedNow(*f, readOnly)) {
        setError(error, f->name + " is locked");
        return kAccessDenied;
    }
    if (int rc = validate(*f, sel, v)) {
        setError(error, "value refused: " + line);
        return rc;
    }
    return writeLocked(*f, sel, v);
}

void SimFeatureStore::resetValues()
{
    std::lock_guard<std::mutex> lock(mutex());
    for (SimFeature& f : defs_) {
        // Restores each feature's value from finalize and drops all per-selection instances. No
        // invalidation is fired, and ranges, flags and faults keep their test settings.
        f.value = f.initialValue;
        f.instances.clear();
    }
}

} // namespace quillan
