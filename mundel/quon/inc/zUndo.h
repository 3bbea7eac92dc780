#pragma once
#include <cstdint>

#include "zList.h"

class zRecord;

// The direction of a pop.
using zUndoType = uint32_t;
constexpr zUndoType kUndoTypeUndo = 'undo';
constexpr zUndoType kUndoTypeRedo = 'redo';

constexpr uint32_t kUndoMark = 'mark';  // 'what' of a mark entry; also the variable holding its ID

// An undo history: a stack of entries to undo and one to redo, newest
// first, with mark entries grouping the entries of one user action. The
// owner pushes an entry saying how to reverse each change; to undo it pops
// entries and reverses them, and what the reversal pushes lands on the
// other stack, so undone changes can be redone and the other way round.
// The history does not know what an entry means.
//
// No lock: used by the thread that holds the lock of the data it belongs
// to (a table's write lock).
class zUndo {
public:
	zUndo() = default;
	~zUndo();  // deletes every entry of both stacks
	zUndo(const zUndo&) = delete;
	zUndo& operator=(const zUndo&) = delete;

	// Takes the entry (also when it cannot be kept) and puts it on top of
	// PushStack: the redo stack while an undo pops, else the undo stack.
	// Pushing leaves the redo stack as it is. A null entry is ignored.
	void Push(zRecord* entry);
	zList<zRecord*>& PushStack() { return fPopDepth > 0 ? fRedoStack : fUndoStack; }
	zList<zRecord*>& UndoStack() { return fUndoStack; }

	// A new mark entry on top of the undo stack, whatever pop is under way.
	void Mark(int32_t mark);

	// Around one undo or redo, in pairs of the same type. With skipTopMark
	// a mark on top of the stack popped from moves to the other stack.
	void BeginPop(zUndoType type, bool skipTopMark);
	void EndPop(zUndoType type);
	bool IsPopping() const { return fPopDepth != 0; }

	// The next ordinary entry to reverse, which the caller then owns; null
	// at the bottom or at the mark asked for (0: at any mark). Marks met
	// move to the other stack. atMark says the caller should stop after
	// this entry: always with mark 0, and whenever null is returned.
	zRecord* Pop(bool* atMark, int32_t mark);
	// The top of the stack popped from is a mark, with this ID unless mark
	// is 0.
	bool IsMarkOnTop(int32_t mark) const;

	// With ignoreMarks a stack holding only marks counts as empty.
	bool IsUndoEmpty(bool ignoreMarks) const { return is_empty(fUndoStack, ignoreMarks); }
	bool IsRedoEmpty(bool ignoreMarks) const { return is_empty(fRedoStack, ignoreMarks); }
	void MakeUndoEmpty() { fUndoStack.RemoveAndDeleteAll(); }
	void MakeRedoEmpty() { fRedoStack.RemoveAndDeleteAll(); }

	static bool IsMarkEntry(const zRecord* entry);

private:
	const zList<zRecord*>& pop_stack() const { return fPopDepth > 0 ? fUndoStack : fRedoStack; }
	zList<zRecord*>& pop_stack() { return fPopDepth > 0 ? fUndoStack : fRedoStack; }
	static bool is_empty(const zList<zRecord*>& stack, bool ignoreMarks);

	int32_t fPopDepth = 0;  // > 0 while an undo pops, < 0 while a redo pops
	zList<zRecord*> fUndoStack;  // owned, newest first
	zList<zRecord*> fRedoStack;  // owned, newest first
};

// An owner of undoable data that a zUndoMaster coordinates.
class zUndoHandler {
public:
	virtual ~zUndoHandler() = default;
	virtual zUndo* Undo() const = 0;  // its history, null when it has none yet
	// Undo (redo) down to the mark; allStartWithMark tells whether every
	// history of the master began with that mark. A result code.
	virtual int32_t UndoToMark(int32_t mark, bool allStartWithMark) = 0;
	virtual int32_t RedoToMark(int32_t mark, bool allStartWithMark) = 0;
};

// Marks, undoes and redoes one user action across several owners of
// undoable data. Handlers are not owned and are called in the order they
// were added. The handlers' locks are the caller's business.
class zUndoMaster {
public:
	void AddHandler(zUndoHandler* handler);     // a handler added twice is called twice
	void RemoveHandler(zUndoHandler* handler);  // its first occurrence
	void RemoveAllHandlers() { fHandlers.RemoveAll(); }

	// Pushes the mark on every existing history, unless all of them start
	// with it already.
	void Mark(int32_t mark);
	// The last handler's result; 0 without handlers.
	int32_t UndoToMark(int32_t mark);
	int32_t RedoToMark(int32_t mark);
	void MakeUndoEmpty();
	void MakeRedoEmpty();
	bool IsUndoEmpty(bool ignoreMarks) const;
	bool IsRedoEmpty(bool ignoreMarks) const;

	// Whether each existing history, popped in that direction, has the mark
	// on top; true without histories.
	bool all_start_with_mark(zUndoType type, int32_t mark) const;

private:
	zList<zUndoHandler*> fHandlers;  // not owned
};
