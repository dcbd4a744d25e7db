// Reading and local editing of the document; receiving changes is in document_apply.cpp.

#include "runtime/ui/doc/document.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/ui/utf8.hpp"

namespace orvo_ui::doc {

namespace {

std::uint64_t word(const std::uint8_t* bytes) {
    std::uint64_t v = 0;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// Room one op can take in the encoding at most: varints of 10 bytes, op refs of 15.
std::size_t encoded_bound(const Op& op) {
    std::size_t n = 1 + 15;
    if (op.kind == OpKind::Insert || op.kind == OpKind::Remove)
        return n + 15 + (op.kind == OpKind::Insert ? 10 + op.text.size() : 0);
    n += 10 + op.key.size() + 10 + 15 * op.pred.size();
    if (op.kind == OpKind::Put) {
        const auto* s = std::get_if<std::string>(&op.value);
        n += 1 + 10 + (s != nullptr ? s->size() : 0);
    }
    return n;
}

// Magic, version, and the varints of the actor, dependency and op counts, seq, start and time.
constexpr std::size_t kHeaderBound = 3 + 6 * 10;

}  // namespace

// Change hashes are SHA-256 digests, but a peer can grind digests that share their first bits;
// keyed, those bits say nothing about the slot.
std::size_t Document::HashHash::operator()(const ChangeHash& h) const {
    return keyed_hash(word(h.data()), word(h.data() + 8));
}

std::size_t Document::ActorHash::operator()(const ActorId& a) const {
    return keyed_hash(word(a.bytes.data()), word(a.bytes.data() + 8));
}

Document::Document(ActorId actor) {
    self_ = intern(actor);
    add_object(OpId{}, MapObj{});
}

void Document::add_object(OpId id, Object obj) {
    if (object_index_.insert(id, static_cast<std::uint32_t>(objects_.size())))
        objects_.push_back(std::move(obj));
}

bool Document::less(const OpId& a, const OpId& b) const {
    if (a.counter != b.counter)
        return a.counter < b.counter;
    if (a.actor == b.actor)
        return false;
    return actors_[a.actor] < actors_[b.actor];
}

std::uint32_t Document::intern(const ActorId& actor) {
    if (const std::uint32_t* known = actor_index_.find(actor)) {
        return *known;
    }
    const auto index = static_cast<std::uint32_t>(actors_.size());
    actor_index_.insert(actor, index);
    actors_.push_back(actor);
    by_actor_.emplace_back();
    runs_.emplace_back();
    return index;
}

std::uint32_t Document::find_elem(std::uint32_t text_object, const TextObj& text, OpId id) const {
    if (id.actor >= runs_.size())
        return kNone;
    const auto& runs = runs_[id.actor];
    auto it = std::upper_bound(runs.begin(), runs.end(), id.counter,
                               [](std::uint64_t c, const Run& r) { return c < r.first; });
    if (it == runs.begin())
        return kNone;
    --it;
    if (it->object != text_object || id.counter - it->first >= it->width)
        return kNone;
    const std::uint64_t at = it->elem + (id.counter - it->first);
    return at < text.elems.size() ? static_cast<std::uint32_t>(at) : kNone;
}

// Depth first: an element, then its children (greatest op id first) with all they hold, then
// its next sibling. Only elements with both a child and a later sibling leave a note behind.
template <typename F>
void Document::walk_text(const TextObj& text, F f) {
    std::vector<std::uint32_t> later;
    std::uint32_t at = text.first;
    for (;;) {
        if (at == kNone) {
            if (later.empty())
                return;
            at = later.back();
            later.pop_back();
        }
        const Elem& e = text.elems[at];
        if (!f(e))
            return;
        if (e.first_child == kNone) {
            at = e.next_sibling;
            continue;
        }
        if (e.next_sibling != kNone)
            later.push_back(e.next_sibling);
        at = e.first_child;
    }
}

Result<Document::OpId> Document::find(ObjId id, ObjType type) const {
    OpId internal{};
    if (!id.is_root()) {
        const std::uint32_t* actor = actor_index_.find(id.actor);
        if (actor == nullptr) {
            return make_error(ErrorCode::NoSuchObject, "no such object");
        }
        internal = OpId{id.counter, *actor};
    }
    const Object* found = object(internal);
    if (found == nullptr)
        return make_error(ErrorCode::NoSuchObject, "no such object");
    const bool is_map = std::holds_alternative<MapObj>(*found);
    if (is_map != (type == ObjType::Map)) {
        return make_error(ErrorCode::WrongObjectType,
                          is_map ? "object is not a text" : "object is not a map");
    }
    return internal;
}

Result<std::optional<Value>> Document::get(ObjId map, std::string_view key) const {
    auto m = find(map, ObjType::Map);
    if (!m)
        return m.error();
    const auto& keys = map_of(m.value()).keys;
    auto it = keys.find(key);
    if (it == keys.end())
        return std::optional<Value>{};
    return std::optional<Value>{it->second.front().value};
}

Result<std::vector<Value>> Document::conflicts(ObjId map, std::string_view key) const {
    auto m = find(map, ObjType::Map);
    if (!m)
        return m.error();
    const auto& keys = map_of(m.value()).keys;
    std::vector<Value> out;
    if (auto it = keys.find(key); it != keys.end()) {
        out.reserve(it->second.size());
        it->second.each([&](const Entry& e) { out.push_back(e.value); });
    }
    return out;
}

Result<std::vector<std::string>> Document::keys(ObjId map) const {
    auto m = find(map, ObjType::Map);
    if (!m)
        return m.error();
    const auto& keys = map_of(m.value()).keys;
    std::vector<const std::string*> sorted;
    sorted.reserve(keys.size());
    for (const auto& [key, entries] : keys)
        sorted.push_back(&key);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    std::vector<std::string> out;
    out.reserve(sorted.size());
    for (const std::string* key : sorted)
        out.push_back(*key);
    return out;
}

Result<std::string> Document::text(ObjId text) const {
    auto t = find(text, ObjType::Text);
    if (!t)
        return t.error();
    const TextObj& obj = text_of(t.value());
    std::string out;
    out.reserve(obj.visible);
    walk_text(obj, [&](const Elem& e) {
        if (!e.removed)
            utf8::append(out, e.ch);
        return true;
    });
    return out;
}

Result<std::size_t> Document::length(ObjId text) const {
    auto t = find(text, ObjType::Text);
    if (!t)
        return t.error();
    return text_of(t.value()).visible;
}

Document::Transaction& Document::begin() {
    if (!tx_) {
        tx_ = Transaction{heads(), max_op_ + 1, max_op_ + 1, {}, 0, 0, {}, 1};
    }
    return *tx_;
}

Document::OpId Document::next_id(std::uint32_t width) {
    Transaction& tx = begin();
    OpId id{tx.next_op, self_};
    tx.next_op += width;
    max_op_ = tx.next_op - 1;
    return id;
}

Result<ObjId> Document::put_object(ObjId map, std::string_view key, ObjType type) {
    auto m = find(map, ObjType::Map);
    if (!m)
        return m.error();
    const auto& keys = map_of(m.value()).keys;
    if (!utf8::valid(key))
        return make_error(ErrorCode::InvalidText, "key is not UTF-8");
    Op op;
    op.kind = type == ObjType::Map ? OpKind::MakeMap : OpKind::MakeText;
    op.obj = ref_of(m.value());
    op.key = std::string(key);
    if (auto it = keys.find(key); it != keys.end())
        it->second.each([&](const Entry& e) { op.pred.push_back(ref_of(e.id)); });
    if (auto admitted = admit_op(op); !admitted)
        return admitted.error();
    OpId id = next_id(1);
    apply_op(op, id, false);
    tx_->ops.push_back(std::move(op));
    return public_id(id);
}

Status Document::put(ObjId map, std::string_view key, Scalar value) {
    auto m = find(map, ObjType::Map);
    if (!m)
        return m.error();
    const auto& keys = map_of(m.value()).keys;
    if (!utf8::valid(key))
        return make_error(ErrorCode::InvalidText, "key is not UTF-8");
    if (const auto* s = std::get_if<std::string>(&value); s != nullptr && !utf8::valid(*s)) {
        return make_error(ErrorCode::InvalidText, "string is not UTF-8");
    }
    Op op;
    op.kind = OpKind::Put;
    op.obj = ref_of(m.value());
    op.key = std::string(key);
    if (auto it = keys.find(key); it != keys.end()) {
        const Register& entries = it->second;
        const auto* current = std::get_if<Scalar>(&entries.front().value);
        if (entries.size() == 1 && current != nullptr && same_scalar(*current, value))
            return ok();
        entries.each([&](const Entry& e) { op.pred.push_back(ref_of(e.id)); });
    }
    op.value = std::move(value);
    if (auto admitted = admit_op(op); !admitted)
        return admitted.error();
    OpId id = next_id(1);
    apply_op(op, id, false);
    tx_->ops.push_back(std::move(op));
    return ok();
}

Status Document::delete_key(ObjId map, std::string_view key) {
    auto m = find(map, ObjType::Map);
    if (!m)
        return m.error();
    const auto& keys = map_of(m.value()).keys;
    auto it = keys.find(key);
    if (it == keys.end())
        return ok();
    Op op;
    op.kind = OpKind::DeleteKey;
    op.obj = ref_of(m.value());
    op.key = std::string(key);
    it->second.each([&](const Entry& e) { op.pred.push_back(ref_of(e.id)); });
    if (auto admitted = admit_op(op); !admitted)
        return admitted.error();
    OpId id = next_id(1);
    apply_op(op, id, false);
    tx_->ops.push_back(std::move(op));
    return ok();
}

Status Document::splice(ObjId text, std::size_t pos, std::size_t remove, std::string_view insert) {
    auto t = find(text, ObjType::Text);
    if (!t)
        return t.error();
    auto inserted = utf8::decode(insert);
    if (!inserted)
        return make_error(ErrorCode::InvalidText, "inserted text is not UTF-8");
    if (pos + remove < pos)
        return make_error(ErrorCode::OutOfRange, "splice length overflows");

    // The visible scalars pos-1 .. pos+remove-1.
    OpRef after{};  // start of the text
    std::vector<OpRef> doomed;
    std::size_t visible = 0;
    walk_text(text_of(t.value()), [&](const Elem& e) {
        if (visible >= pos + remove)
            return false;
        if (e.removed)
            return true;
        if (visible + 1 == pos)
            after = ref_of(e.id);
        if (visible >= pos)
            doomed.push_back(ref_of(e.id));
        ++visible;
        return true;
    });
    if (visible < pos + remove) {
        return make_error(ErrorCode::OutOfRange, "splice beyond the end of the text");
    }
    // The whole splice or nothing: removals are one op each, the insertion one op.
    std::vector<OpRef> refs = doomed;
    refs.push_back(ref_of(t.value()));
    refs.push_back(after);
    const bool inserts = !inserted->empty();
    const std::size_t ops = doomed.size() + (inserts ? 1 : 0);
    const std::size_t bytes = doomed.size() * 31 + (inserts ? 41 + insert.size() : 0);
    if (auto admitted = admit(ops, doomed.size() + inserted->size(), 0, bytes, refs); !admitted)
        return admitted.error();
    for (const auto& target : doomed) {
        Op op;
        op.kind = OpKind::Remove;
        op.obj = ref_of(t.value());
        op.ref = target;
        OpId id = next_id(1);
        apply_op(op, id, false);
        tx_->ops.push_back(std::move(op));
    }
    if (!inserted->empty()) {
        Op op;
        op.kind = OpKind::Insert;
        op.obj = ref_of(t.value());
        op.ref = after;
        op.text = std::string(insert);
        op.width = static_cast<std::uint32_t>(inserted->size());
        OpId id = next_id(op.width);
        apply_op(op, id, false);
        tx_->ops.push_back(std::move(op));
    }
    return ok();
}

std::optional<CommittedChange> Document::commit() {
    if (!tx_)
        return std::nullopt;
    Transaction tx = std::move(*tx_);
    tx_.reset();

    // The change's own actor table: the author first, then each actor its ops refer to.
    Change change;
    std::vector<std::uint32_t> local(actors_.size(), UINT32_MAX);
    auto localise = [&](OpRef& r) {
        if (r.counter == 0)
            return;
        if (local[r.actor] == UINT32_MAX) {
            local[r.actor] = static_cast<std::uint32_t>(change.actors.size());
            change.actors.push_back(actors_[r.actor]);
        }
        r.actor = local[r.actor];
    };
    local[self_] = 0;
    change.actors.push_back(actors_[self_]);
    for (auto& op : tx.ops) {
        localise(op.obj);
        for (auto& p : op.pred)
            localise(p);
        localise(op.ref);
    }
    change.seq = by_actor_[self_].size() + 1;
    change.start_op = tx.start_op;
    change.time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    change.deps = tx.deps;
    change.ops = std::move(tx.ops);

    CommittedChange out{{}, encode_change(change)};
    out.hash = hash_change(out.bytes);
    record(out.hash, out.bytes, self_, change.seq, change.start_op, tx.next_op - 1, change.deps);
    return out;
}

std::vector<ChangeHash> Document::heads() const {
    return heads_;
}

std::vector<std::vector<std::uint8_t>> Document::changes_since(
    std::span<const ChangeHash> heads) const {
    std::vector<std::size_t> from;
    for (const auto& h : heads) {
        if (const std::uint32_t* at = by_hash_.find(h))
            from.push_back(*at);
    }
    const std::uint32_t known = mark_past(std::move(from));
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t i = 0; i < history_.size(); ++i) {
        if (marks_[i] != known)
            out.push_back(history_[i].bytes);
    }
    return out;
}

std::uint32_t Document::next_mark() const {
    if (++last_mark_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        last_mark_ = 1;
    }
    return last_mark_;
}

std::uint32_t Document::mark_past(std::vector<std::size_t> from) const {
    const std::uint32_t mark = next_mark();
    while (!from.empty()) {
        const std::size_t i = from.back();
        from.pop_back();
        if (marks_[i] == mark)
            continue;
        marks_[i] = mark;
        for (const std::uint32_t d : history_[i].deps) {
            if (marks_[d] != mark)
                from.push_back(d);
        }
    }
    return mark;
}

Status Document::admit_op(const Op& op) {
    std::vector<OpRef> refs = op.pred;
    refs.push_back(op.obj);
    return admit(1, 1, op.pred.size(), encoded_bound(op), refs);
}

Status Document::admit(std::size_t ops, std::uint64_t op_ids, std::size_t preds, std::size_t bytes,
                       std::span<const OpRef> refs) {
    if (ops == 0)
        return ok();  // an edit that changes nothing starts no change
    const Transaction none{};
    const Transaction& tx = tx_ ? *tx_ : none;
    // Actors the change's table would gain.
    std::vector<std::uint32_t> fresh;
    for (const OpRef& r : refs) {
        if (r.counter == 0 || r.actor == self_)
            continue;
        if (r.actor < tx.actor_used.size() && tx.actor_used[r.actor])
            continue;
        fresh.push_back(r.actor);
    }
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    const std::size_t actors = tx.actors + fresh.size();
    const std::size_t deps = tx_ ? tx.deps.size() : heads_.size();
    const bool fits = tx.ops.size() + ops <= kMaxChangeOps && tx.preds + preds <= kMaxChangePreds &&
                      (tx.next_op - tx.start_op) + op_ids <= kMaxChangeOpIds &&
                      actors <= kMaxChangeActors &&
                      kHeaderBound + 16 * actors + 32 * deps + tx.bytes + bytes <= kMaxChangeBytes;
    if (!fits)
        return make_error(ErrorCode::TooLarge, "change too large: commit the edits made so far");
    Transaction& t = begin();
    t.preds += preds;
    t.bytes += bytes;
    t.actors = actors;
    if (!fresh.empty() && t.actor_used.size() < actors_.size())
        t.actor_used.resize(actors_.size());
    for (const std::uint32_t a : fresh)
        t.actor_used[a] = true;
    return ok();
}

void Document::record(const ChangeHash& hash, std::vector<std::uint8_t> bytes, std::uint32_t actor,
                      std::uint64_t seq, std::uint64_t start_op, std::uint64_t max_op,
                      const std::vector<ChangeHash>& deps) {
    std::vector<std::uint32_t> dep_index;
    dep_index.reserve(deps.size());
    for (const auto& d : deps)
        dep_index.push_back(*by_hash_.find(d));
    by_hash_.insert(hash, static_cast<std::uint32_t>(history_.size()));
    by_actor_[actor].push_back(history_.size());
    history_.push_back(
        Applied{hash, std::move(bytes), actor, seq, start_op, max_op, std::move(dep_index)});
    marks_.push_back(0);
    // Both are ascending: a change naming thousands of heads costs a binary search per head.
    std::erase_if(heads_, [&](const ChangeHash& h) {
        return std::binary_search(deps.begin(), deps.end(), h);
    });
    heads_.insert(std::lower_bound(heads_.begin(), heads_.end(), hash), hash);
}

}  // namespace orvo_ui::doc
