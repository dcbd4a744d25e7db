// Applying operations to the document state, and receiving changes from other replicas.

#include <algorithm>

#include "runtime/ui/doc/document.hpp"
#include "runtime/ui/utf8.hpp"

namespace orvo_ui::doc {
namespace {

bool is_map_op(OpKind k) {
    return k <= OpKind::DeleteKey;
}

Error invalid(const std::string& why) {
    return make_error(ErrorCode::InvalidChange, "invalid change: " + why);
}

}  // namespace

void Document::apply_op(std::uint32_t target, Op& op, OpId id, bool consume) {
    Object& obj = objects_[target];
    if (is_map_op(op.kind)) {
        apply_map_op(std::get<MapObj>(obj), op, id, consume);
        return;
    }
    auto& text = std::get<TextObj>(obj);
    if (op.kind == OpKind::Insert) {
        integrate_insert(target, text, op, id);
        return;
    }
    remove_elem(target, text, id_of(op.ref));
}

void Document::apply_map_op(MapObj& map, Op& op, OpId id, bool consume) {
    auto slot = map.keys.find(op.key);
    if (slot == map.keys.end()) {
        if (op.kind == OpKind::DeleteKey)
            return;
        slot = map.keys.emplace(consume ? std::move(op.key) : op.key, Register{}).first;
    }
    Register& entries = slot->second;
    const auto key_of = [this](const OpId& e) { return entry_key(e); };
    // The writer saw these values; everything else at the key was concurrent and stays.
    entries.remove(op.pred, key_of);
    Value value;
    switch (op.kind) {
        case OpKind::MakeMap:
            add_object(id, MapObj{});
            value = ObjRef{ObjType::Map, public_id(id)};
            break;
        case OpKind::MakeText:
            add_object(id, TextObj{});
            value = ObjRef{ObjType::Text, public_id(id)};
            break;
        case OpKind::Put:
            value = consume ? std::move(op.value) : op.value;
            break;
        default:
            if (entries.empty())
                map.keys.erase(slot);
            return;
    }
    entries.insert(Entry{id, std::move(value)}, key_of);
}

// RGA: the run goes right after its reference, behind the reference's children with greater
// ids (inserted concurrently at the same place, they sort first). Each later scalar of the run
// is the only child of the one before it.
void Document::integrate_insert(std::uint32_t text_object, TextObj& text, const Op& op, OpId id) {
    auto scalars = utf8::decode(op.text);
    const auto first = static_cast<std::uint32_t>(text.elems.size());
    // One allocation for a new text's first run, doubling after that.
    if (text.elems.size() + scalars->size() > text.elems.capacity())
        text.elems.reserve(
            std::max(text.elems.size() + scalars->size(), 2 * text.elems.capacity()));
    text.elems.resize(first + scalars->size());
    for (std::size_t k = 0; k < scalars->size(); ++k) {
        // Written in place: an element built aside and copied in stalls on its partial stores.
        Elem& e = text.elems[first + k];
        e.id = OpId{id.counter + k, id.actor};
        e.ch = (*scalars)[k];
        if (k + 1 < scalars->size())
            e.first_child = first + static_cast<std::uint32_t>(k) + 1;
    }
    text.visible += scalars->size();

    std::uint32_t* link = &text.first;
    if (op.ref.counter != 0) {
        // The reference was checked to exist.
        link = &text.elems[find_elem(text_object, text, id_of(op.ref))].first_child;
    }
    while (*link != kNone && less(id, text.elems[*link].id))
        link = &text.elems[*link].next_sibling;
    text.elems[first].next_sibling = *link;
    *link = first;

    auto& runs = runs_[id.actor];
    const Run run{id.counter, op.width, text_object, first};
    if (runs.empty() || runs.back().first < id.counter) {
        runs.push_back(run);
    } else {
        // An actor's op ids only grow, so this does not happen; kept correct all the same.
        runs.insert(std::upper_bound(runs.begin(), runs.end(), id.counter,
                                     [](std::uint64_t c, const Run& r) { return c < r.first; }),
                    run);
    }
}

void Document::remove_elem(std::uint32_t text_object, TextObj& text, OpId id) {
    const std::uint32_t at = find_elem(text_object, text, id);
    if (at == kNone || text.elems[at].removed)
        return;
    text.elems[at].removed = true;
    --text.visible;
}

bool Document::in_past(std::size_t target, std::span<const ChangeHash> deps) const {
    // A change with `target` in its past started after target's greatest op id; nothing else
    // can lead to it, so the walk stays among the changes made since.
    const std::uint64_t after = history_[target].max_op;
    std::vector<std::size_t> work;
    for (const auto& d : deps) {
        const std::size_t i = history_index(d);
        if (i == target)
            return true;
        if (history_[i].start_op > after)
            work.push_back(i);
    }
    if (work.empty())
        return false;
    const std::uint32_t mark = next_mark();
    while (!work.empty()) {
        const std::size_t i = work.back();
        work.pop_back();
        if (marks_[i] == mark)
            continue;
        marks_[i] = mark;
        for (const std::uint32_t d : history_[i].deps) {
            if (d == target)
                return true;
            if (marks_[d] != mark && history_[d].start_op > after)
                work.push_back(d);
        }
    }
    return false;
}

// Checks everything that could make the change unfit for this document before anything is
// touched, so that a refused change leaves no trace. `actor_map` maps the change's actor
// indices to document indices; actors new to the document have indices past the end.
Status Document::check_change(const Change& change, const std::vector<std::uint32_t>& actor_map,
                              std::uint64_t& max_op) const {
    const std::uint32_t author = actor_map[0];
    const std::size_t known = author < by_actor_.size() ? by_actor_[author].size() : 0;
    if (change.seq <= known) {
        return make_error(ErrorCode::ConflictingChange,
                          "conflicting change: actor " + change.actors[0].to_hex() +
                              " already has a different change " + std::to_string(change.seq));
    }
    std::uint64_t past_max = 0;
    for (const auto& d : change.deps)
        past_max = std::max(past_max, history_[history_index(d)].max_op);
    // The author's previous change must be in this one's past.
    if (change.seq - 1 != known ||
        (known > 0 && !in_past(by_actor_[author][known - 1], change.deps))) {
        return invalid("it does not follow its author's previous change");
    }
    if (change.start_op <= past_max)
        return invalid("its op ids do not follow its dependencies");

    // Objects and text runs this change creates, for ops later in the same change; both are
    // found by op counter (they are appended in ascending order).
    struct Made {
        std::uint64_t counter;
        ObjType type;
    };
    std::vector<Made> made;
    struct NewRun {
        OpId obj;
        std::uint64_t first;
        std::uint32_t width;
    };
    std::vector<NewRun> runs;
    auto doc_ref = [&](const OpRef& r) {
        return r.counter == 0 ? OpId{} : OpId{r.counter, actor_map[r.actor]};
    };
    auto made_type = [&](OpId obj) -> std::optional<ObjType> {
        if (obj.actor != author || obj.counter < change.start_op)
            return std::nullopt;
        auto it = std::lower_bound(made.begin(), made.end(), obj.counter,
                                   [](const Made& m, std::uint64_t c) { return m.counter < c; });
        if (it == made.end() || it->counter != obj.counter)
            return std::nullopt;
        return it->type;
    };
    auto element_exists = [&](OpId text, OpId elem) {
        if (elem.actor == author && elem.counter >= change.start_op) {
            auto it =
                std::upper_bound(runs.begin(), runs.end(), elem.counter,
                                 [](std::uint64_t c, const NewRun& r) { return c < r.first; });
            if (it == runs.begin())
                return false;
            --it;
            return it->obj == text && elem.counter < it->first + it->width;
        }
        const std::uint32_t* at = object_index_.find(text);
        if (at == nullptr)
            return false;
        return find_elem(*at, std::get<TextObj>(objects_[*at]), elem) != kNone;
    };

    std::uint64_t id = change.start_op;
    OpId last_obj{};
    std::optional<ObjType> last_type;
    for (const auto& op : change.ops) {
        const OpId obj = doc_ref(op.obj);
        std::optional<ObjType> type;
        if (last_type && obj == last_obj) {
            type = last_type;  // consecutive ops mostly share their object
        } else if (obj.actor == author && obj.counter >= change.start_op) {
            type = made_type(obj);  // cannot exist yet: its id follows everything in the past
        } else if (const Object* found = object(obj); found != nullptr) {
            type = std::holds_alternative<MapObj>(*found) ? ObjType::Map : ObjType::Text;
        }
        if (!type)
            return invalid("an operation on an unknown object");
        last_obj = obj;
        last_type = type;
        if (is_map_op(op.kind) != (*type == ObjType::Map)) {
            return invalid("an operation of the wrong object type");
        }
        const OpId self{id, author};
        switch (op.kind) {
            case OpKind::MakeMap:
                made.push_back(Made{self.counter, ObjType::Map});
                break;
            case OpKind::MakeText:
                made.push_back(Made{self.counter, ObjType::Text});
                break;
            case OpKind::Insert:
                if (op.ref.counter != 0 && !element_exists(obj, doc_ref(op.ref))) {
                    return invalid("an insertion after an unknown element");
                }
                runs.push_back(NewRun{obj, id, op.width});
                break;
            case OpKind::Remove:
                if (!element_exists(obj, doc_ref(op.ref))) {
                    return invalid("a removal of an unknown element");
                }
                break;
            default:
                break;
        }
        id += op.width;
    }
    max_op = std::max(past_max, id - 1);
    return ok();
}

Status Document::apply_decoded(const ChangeHash& hash, std::vector<std::uint8_t> bytes,
                               Change& change) {
    std::vector<std::uint32_t> actor_map;
    actor_map.reserve(change.actors.size());
    std::uint32_t fresh = static_cast<std::uint32_t>(actors_.size());
    for (const auto& a : change.actors) {
        const std::uint32_t* known = actor_index_.find(a);
        actor_map.push_back(known != nullptr ? *known : fresh++);
    }
    std::uint64_t max_op = 0;
    if (auto checked = check_change(change, actor_map, max_op); !checked)
        return checked.error();
    for (const auto& a : change.actors)
        intern(a);

    auto to_doc = [&](OpRef& r) {
        if (r.counter != 0)
            r.actor = actor_map[r.actor];
    };
    const std::uint32_t author = actor_map[0];
    std::uint64_t id = change.start_op;
    // Consecutive ops mostly share their object.
    OpId target_id{};
    std::uint32_t target = kNone;
    for (Op& op : change.ops) {
        to_doc(op.obj);
        for (auto& p : op.pred)
            to_doc(p);
        to_doc(op.ref);
        const OpId obj = id_of(op.obj);
        if (target == kNone || !(obj == target_id)) {
            target = *object_index_.find(obj);
            target_id = obj;
        }
        apply_op(target, op, OpId{id, author}, true);
        id += op.width;
    }
    max_op_ = std::max(max_op_, max_op);
    record(hash, std::move(bytes), author, change.seq, change.start_op, max_op, change.deps);
    return ok();
}

namespace {

// The memory a waiting change holds, near enough.
std::size_t held(std::span<const std::uint8_t> bytes, const Change& change) {
    std::size_t n = 256 + bytes.size() + change.actors.size() * sizeof(ActorId) +
                    change.deps.size() * sizeof(ChangeHash);
    for (const Op& op : change.ops) {
        n += sizeof(Op) + op.pred.size() * sizeof(OpRef) + op.key.size() + op.text.size();
        if (const auto* s = std::get_if<std::string>(&op.value))
            n += s->size();
    }
    return n;
}

}  // namespace

void Document::receive(std::span<const std::uint8_t> bytes, ApplyReport& report) {
    if (tx_) {
        report.rejected.push_back(
            make_error(ErrorCode::UncommittedLocal, "commit local edits before applying changes"));
        return;
    }
    if (bytes.size() > kMaxChangeBytes) {
        report.rejected.push_back(
            make_error(ErrorCode::MalformedChange, "malformed change: too large"));
        return;
    }
    const ChangeHash hash = hash_change(bytes);
    if (by_hash_.contains(hash) || pending_.contains(hash)) {
        ++report.duplicates;
        return;
    }
    auto decoded = decode_change(bytes);
    if (!decoded) {
        report.rejected.push_back(decoded.error());
        return;
    }
    Change& change = decoded.value();
    for (std::size_t i = 0; i < change.deps.size(); ++i) {
        if (!by_hash_.contains(change.deps[i])) {
            wait(hash, bytes, std::move(change), i, report);
            return;
        }
    }
    if (auto applied = apply_decoded(hash, {bytes.begin(), bytes.end()}, change); !applied) {
        report.rejected.push_back(applied.error());
        return;
    }
    ++report.applied;
    release_waiting(hash, report);
}

// Keeps a change until dependency `missing` (and the rest) arrive, within kMaxPendingCost: a
// folder or peer can offer any number of changes whose dependencies never come.
void Document::wait(const ChangeHash& hash, std::span<const std::uint8_t> bytes, Change change,
                    std::size_t missing, ApplyReport& report) {
    const std::size_t cost = held(bytes, change);
    if (cost > kMaxPendingCost - pending_cost_) {
        report.rejected.push_back(make_error(
            ErrorCode::TooLarge, "too many changes are waiting for missing dependencies"));
        return;
    }
    pending_cost_ += cost;
    waiting_on_.emplace(change.deps[missing], hash);
    pending_.emplace(hash, Pending{{bytes.begin(), bytes.end()}, std::move(change), cost, missing});
}

void Document::release_waiting(const ChangeHash& arrived, ApplyReport& report) {
    std::vector<ChangeHash> work{arrived};
    while (!work.empty()) {
        const ChangeHash h = work.back();
        work.pop_back();
        auto [first, last] = waiting_on_.equal_range(h);
        std::vector<ChangeHash> ready;
        for (auto it = first; it != last; ++it)
            ready.push_back(it->second);
        waiting_on_.erase(first, last);
        for (const auto& r : ready) {
            auto node = pending_.extract(r);
            Pending& p = node.mapped();
            // Dependencies before `present` were there already: each is looked at once.
            const auto& deps = p.change.deps;
            while (p.present < deps.size() && by_hash_.contains(deps[p.present]))
                ++p.present;
            if (p.present < deps.size()) {
                waiting_on_.emplace(deps[p.present], r);
                pending_.insert(std::move(node));
                continue;
            }
            pending_cost_ -= p.cost;
            if (auto applied = apply_decoded(r, std::move(p.bytes), p.change); !applied) {
                report.rejected.push_back(applied.error());
                continue;
            }
            ++report.applied;
            work.push_back(r);
        }
    }
}

ApplyReport Document::apply_change(std::span<const std::uint8_t> bytes) {
    ApplyReport report;
    receive(bytes, report);
    report.waiting = pending_.size();
    return report;
}

ApplyReport Document::apply_changes(std::span<const std::vector<std::uint8_t>> changes) {
    ApplyReport report;
    // Growing once for a big batch (opening a folder, a replica catching up) spares rehashing
    // the change index step by step; small batches keep the usual doubling.
    const std::size_t need = history_.size() + changes.size();
    if (need > 2 * history_.capacity()) {
        history_.reserve(need);
        by_hash_.reserve(need);
    }
    for (const auto& c : changes)
        receive(c, report);
    report.waiting = pending_.size();
    return report;
}

}  // namespace orvo_ui::doc
