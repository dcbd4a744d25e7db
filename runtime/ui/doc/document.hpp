#pragma once
// The replicated document: an operation-based CRDT of nested maps, text objects and typed
// scalars.
//
// - Every operation has a Lamport id (counter, actor); ids order operations totally.
// - A map key is a register: a put or delete overwrites exactly the values its writer saw, so
//   concurrent puts are all kept and the greatest op id is the visible one.
// - A text is an RGA sequence of Unicode scalar values; removed elements stay as tombstones so
//   that concurrent insertions find their place.
// - Local edits apply at once and are collected until commit(), which makes one change
//   (actor, seq, deps = the heads it was based on, ops) named by the SHA-256 of its bytes.
// - apply_change() accepts changes from any replica in any order: duplicates are ignored, and
//   changes whose dependencies are missing wait until those arrive. Every replica that has
//   applied the same set of changes holds the same document.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/ui/doc/change.hpp"
#include "runtime/ui/doc/flat_index.hpp"
#include "runtime/ui/doc/keyed_hash.hpp"
#include "runtime/ui/doc/result.hpp"
#include "runtime/ui/doc/types.hpp"

namespace orvo_ui::doc {

struct CommittedChange {
    ChangeHash hash{};
    std::vector<std::uint8_t> bytes;
};

// What applying a batch of changes did. `applied` counts changes merged into the document,
// including waiting ones that a new arrival released.
struct ApplyReport {
    std::size_t applied = 0;
    std::size_t duplicates = 0;
    std::size_t waiting = 0;  // changes held back for missing dependencies, after this call
    std::vector<Error> rejected;
};

// Changes waiting for missing dependencies hold at most this much memory; a change that would
// go past it is refused instead of kept.
inline constexpr std::size_t kMaxPendingCost = std::size_t{128} << 20;

class Document {
  public:
    explicit Document(ActorId actor = ActorId::random());

    const ActorId& actor_id() const { return actors_[self_]; }

    // Reading: the current state, local uncommitted edits included.
    Result<std::optional<Value>> get(ObjId map, std::string_view key) const;
    Result<std::vector<std::string>> keys(ObjId map) const;  // ascending
    Result<std::string> text(ObjId text) const;
    Result<std::size_t> length(ObjId text) const;  // in Unicode scalar values
    // The values that concurrent writers left at a key, greatest op id first.
    Result<std::vector<Value>> conflicts(ObjId map, std::string_view key) const;

    // Editing. put() of the value a key already holds alone changes nothing.
    Result<ObjId> put_object(ObjId map, std::string_view key, ObjType type);
    Status put(ObjId map, std::string_view key, Scalar value);
    Status delete_key(ObjId map, std::string_view key);
    // Removes `remove` scalars at `pos` and inserts `insert` (UTF-8) there.
    Status splice(ObjId text, std::size_t pos, std::size_t remove, std::string_view insert);

    bool has_uncommitted() const { return tx_.has_value(); }
    // Seals the local edits into a change; nothing when there are none.
    std::optional<CommittedChange> commit();

    std::vector<ChangeHash> heads() const;
    // Encoded changes that a replica at `heads` lacks, in an order it can apply. Heads this
    // document does not know are ignored, which can only make the answer larger.
    std::vector<std::vector<std::uint8_t>> changes_since(std::span<const ChangeHash> heads) const;
    std::size_t change_count() const { return history_.size(); }

    ApplyReport apply_change(std::span<const std::uint8_t> bytes);
    ApplyReport apply_changes(std::span<const std::vector<std::uint8_t>> changes);

  private:
    // An op id inside this document: a counter and an index into actors_.
    struct OpId {
        std::uint64_t counter = 0;
        std::uint32_t actor = 0;
        bool operator==(const OpId&) const = default;
    };

    struct Entry {
        OpId id;
        Value value;
    };
    // Orders entries like less() does, without the document's actor table.
    struct EntryKey {
        std::uint64_t counter = 0;
        ActorId actor;
        auto operator<=>(const EntryKey&) const = default;
    };
    // The values at a map key. Nearly always exactly one, kept inline; concurrent values go to an
    // ordered map, so that many of them cost log time per write, not a shift of all the others.
    class Register {
      public:
        Register() = default;
        Register(const Register& other)
            : one_(other.one_),
              many_(other.many_ ? std::make_unique<std::map<EntryKey, Entry>>(*other.many_)
                                : nullptr) {}
        Register& operator=(const Register& other) {
            if (this != &other)
                *this = Register(other);
            return *this;
        }
        Register(Register&&) noexcept = default;
        Register& operator=(Register&&) noexcept = default;
        ~Register() = default;

        bool empty() const { return !one_ && (!many_ || many_->empty()); }
        std::size_t size() const { return one_ ? 1 : many_ ? many_->size() : 0; }
        // The visible value: the greatest op id.
        const Entry& front() const { return one_ ? *one_ : many_->rbegin()->second; }
        // Calls `f` on every entry, greatest op id first.
        template <typename F>
        void each(F f) const {
            if (one_)
                f(*one_);
            if (!many_)
                return;
            for (auto it = many_->rbegin(); it != many_->rend(); ++it)
                f(it->second);
        }
        // Drops the entries named in `pred`; `key_of` gives the order key of an op id.
        template <typename KeyOf>
        void remove(std::span<const OpRef> pred, KeyOf key_of) {
            for (const OpRef& p : pred) {
                const OpId id{p.counter, p.actor};
                if (one_ && one_->id == id)
                    one_.reset();
                else if (many_)
                    many_->erase(key_of(id));
            }
        }
        template <typename KeyOf>
        void insert(Entry e, KeyOf key_of) {
            if (empty()) {
                one_ = std::move(e);
                return;
            }
            if (!many_)
                many_ = std::make_unique<std::map<EntryKey, Entry>>();
            if (one_) {
                many_->emplace(key_of(one_->id), std::move(*one_));
                one_.reset();
            }
            many_->emplace(key_of(e.id), std::move(e));
        }

      private:
        std::optional<Entry> one_;
        std::unique_ptr<std::map<EntryKey, Entry>> many_;  // when there are several
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return keyed_hash(s); }
    };
    // Keys are hashed, not ordered: a map with tens of thousands of keys (the saved connections)
    // then costs one or two cache misses per lookup instead of a walk down a tree. keys() sorts.
    struct MapObj {
        std::unordered_map<std::string, Register, KeyHash, std::equal_to<>> keys;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // A text is kept as the RGA tree itself: an element's children are the elements inserted
    // right after it, greatest op id first, and the text reads in depth-first order. An
    // insertion then links in after its reference without shifting the rest of the text.
    struct Elem {
        OpId id;
        char32_t ch = 0;
        bool removed = false;
        std::uint32_t first_child = kNone;
        std::uint32_t next_sibling = kNone;
    };
    struct TextObj {
        std::vector<Elem> elems;      // in arrival order; indices never change
        std::uint32_t first = kNone;  // children of the start of the text
        std::size_t visible = 0;      // elements not removed
    };
    using Object = std::variant<MapObj, TextObj>;
    // Where the elements of one insertion live: found by op id through the author's runs, which
    // arrive in ascending op id order.
    struct Run {
        std::uint64_t first = 0;
        std::uint32_t width = 0;
        std::uint32_t object = 0;  // index into objects_
        std::uint32_t elem = 0;    // index of its first element in the text's elems
    };

    // The indexes probe linearly from the low bits; the keyed hashes mix every bit into them.
    struct OpIdHash {
        std::size_t operator()(const OpId& id) const { return keyed_hash(id.counter, id.actor); }
    };
    struct HashHash {
        std::size_t operator()(const ChangeHash& h) const;
    };
    struct ActorHash {
        std::size_t operator()(const ActorId& a) const;
    };

    struct Applied {
        ChangeHash hash{};
        std::vector<std::uint8_t> bytes;
        std::uint32_t actor = 0;
        std::uint64_t seq = 0;
        std::uint64_t start_op = 0;
        std::uint64_t max_op = 0;         // greatest op counter in this change's past
        std::vector<std::uint32_t> deps;  // history indices
    };

    struct Pending {
        std::vector<std::uint8_t> bytes;
        Change change;
        std::size_t cost = 0;     // memory it holds, counted against kMaxPendingCost
        std::size_t present = 0;  // deps before this index are known to be applied
    };

    // Local edits since the last commit; op refs use document actor indices.
    struct Transaction {
        std::vector<ChangeHash> deps;
        std::uint64_t start_op = 0;
        std::uint64_t next_op = 0;
        std::vector<Op> ops;
        std::size_t preds = 0;
        std::size_t bytes = 0;         // an upper bound of the encoded change
        std::vector<bool> actor_used;  // per document actor: in the change's actor table
        std::size_t actors = 1;
    };

    // Comparison of op ids across actors: counter first, then actor bytes.
    bool less(const OpId& a, const OpId& b) const;
    std::uint32_t intern(const ActorId& actor);

    // The internal id of an existing object of the given type.
    Result<OpId> find(ObjId id, ObjType type) const;
    // The object `id` names, or nullptr. Objects are never removed and never move.
    const Object* object(OpId id) const {
        const std::uint32_t* at = object_index_.find(id);
        return at ? &objects_[*at] : nullptr;
    }
    Object* object(OpId id) {
        return const_cast<Object*>(static_cast<const Document*>(this)->object(id));
    }
    void add_object(OpId id, Object obj);
    const MapObj& map_of(OpId id) const { return std::get<MapObj>(*object(id)); }
    const TextObj& text_of(OpId id) const { return std::get<TextObj>(*object(id)); }
    // The history index of a change this document holds.
    std::size_t history_index(const ChangeHash& hash) const { return *by_hash_.find(hash); }
    ObjId public_id(OpId id) const { return ObjId{id.counter, actors_[id.actor]}; }
    Transaction& begin();
    OpId next_id(std::uint32_t width);
    static OpRef ref_of(const OpId& id) { return OpRef{id.counter, id.actor}; }
    static OpId id_of(const OpRef& r) { return OpId{r.counter, r.actor}; }

    // The key that orders an entry with op id `id` among concurrent values.
    EntryKey entry_key(const OpId& id) const { return EntryKey{id.counter, actors_[id.actor]}; }
    // Refuses an edit that would take the uncommitted change past the limits on one change.
    // `refs` are the op refs (objects, elements, predecessors) the edit adds.
    Status admit(std::size_t ops, std::uint64_t op_ids, std::size_t preds, std::size_t bytes,
                 std::span<const OpRef> refs);
    Status admit_op(const Op& op);

    // Texts.
    // The index into text.elems of element `id`, or kNone when this text has no such element.
    std::uint32_t find_elem(std::uint32_t text_object, const TextObj& text, OpId id) const;
    // Calls `f(elem)` on the elements in text order until it returns false.
    template <typename F>
    static void walk_text(const TextObj& text, F f);
    void remove_elem(std::uint32_t text_object, TextObj& text, OpId id);

    // Applying one op whose refs are already in document actor indices.
    // `consume`: the op is not needed afterwards, so its key and value may move.
    void apply_op(Op& op, OpId id, bool consume) {
        const std::uint32_t at = *object_index_.find(id_of(op.obj));
        apply_op(at, op, id, consume);
    }
    // The same, on `target`, the object `op.obj` names (callers applying runs of ops on one
    // object look it up once).
    void apply_op(std::uint32_t target, Op& op, OpId id, bool consume);
    void apply_map_op(MapObj& map, Op& op, OpId id, bool consume);
    void integrate_insert(std::uint32_t text_object, TextObj& text, const Op& op, OpId id);

    // Receiving.
    Status check_change(const Change& change, const std::vector<std::uint32_t>& actor_map,
                        std::uint64_t& max_op) const;
    // Whether history entry `target` is one of `deps` or in their past.
    bool in_past(std::size_t target, std::span<const ChangeHash> deps) const;
    // Marks every change in the past of `from` (included) with a fresh mark; returns the mark.
    std::uint32_t mark_past(std::vector<std::size_t> from) const;
    std::uint32_t next_mark() const;
    Status apply_decoded(const ChangeHash& hash, std::vector<std::uint8_t> bytes, Change& change);
    void receive(std::span<const std::uint8_t> bytes, ApplyReport& report);
    void release_waiting(const ChangeHash& arrived, ApplyReport& report);
    void record(const ChangeHash& hash, std::vector<std::uint8_t> bytes, std::uint32_t actor,
                std::uint64_t seq, std::uint64_t start_op, std::uint64_t max_op,
                const std::vector<ChangeHash>& deps);
    void wait(const ChangeHash& hash, std::span<const std::uint8_t> bytes, Change change,
              std::size_t missing, ApplyReport& report);

    std::vector<ActorId> actors_;
    FlatIndex<ActorId, ActorHash> actor_index_;
    std::uint32_t self_ = 0;

    std::deque<Object> objects_;
    FlatIndex<OpId, OpIdHash> object_index_;
    std::vector<std::vector<Run>> runs_;  // per actor, ascending
    std::uint64_t max_op_ = 0;

    std::vector<Applied> history_;
    FlatIndex<ChangeHash, HashHash> by_hash_;         // history index of every change
    std::vector<std::vector<std::size_t>> by_actor_;  // per actor: history index of seq 1, 2...
    std::vector<ChangeHash> heads_;                   // ascending; usually one or two
    // Walks over the history mark what they visit with a number used once. (Reading therefore
    // writes here: a document belongs to one thread, like every other part of it.)
    mutable std::vector<std::uint32_t> marks_;  // per history index
    mutable std::uint32_t last_mark_ = 0;

    std::unordered_map<ChangeHash, Pending, HashHash> pending_;
    std::size_t pending_cost_ = 0;
    std::unordered_multimap<ChangeHash, ChangeHash, HashHash> waiting_on_;

    std::optional<Transaction> tx_;
};

}  // namespace orvo_ui::doc
