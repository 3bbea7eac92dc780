/*
 * Keeps undo and redo history as two stacks of records with the newest at the front, where special
 * mark records divide the history into steps. Between BeginPop and EndPop, fPopDepth selects the
 * direction: Pop takes from one stack and moves the marks it passes to the other. zUndoMaster
 * passes marks and undo or redo requests on to its handlers, after checking whether they all stand
 * at the mark in question.
 */
#include "zUndo.h"

#include "zQuonStrings.h"
#include "zRecord.h"

zUndo::~zUndo()
{
	fUndoStack.RemoveAndDeleteAll();
	fRedoStack.RemoveAndDeleteAll();
}

bool zUndo::IsMarkEntry(const zRecord* entry)
{
	return entry->AsInt32(kVarWhat, 0) == int32_t(kUndoMark);
}

// Takes ownership: an entry that cannot be put on the stack is deleted here, so the caller must
// not use it afterwards.
void zUndo::Push(zRecord* entry)
{
	if (entry != nullptr && PushStack().Prepend(entry) == nullptr)
		delete entry;
}

void zUndo::Mark(int32_t mark)
{
	zRecord* entry = new (std::nothrow) zRecord;
	if (entry == nullptr)
		return;
	entry->SetInt32(kVarWhat, int32_t(kUndoMark), kNotifyNever);
	entry->SetInt32(kUndoMark, mark, kNotifyNever);
	if (fUndoStack.Prepend(entry) == nullptr)
		delete entry;
}

void zUndo::BeginPop(zUndoType type, bool skipTopMark)
{
	// The direction is a signed count, so EndPop must be given the same type to bring it back.
	fPopDepth += type == kUndoTypeUndo ? 1 : -1;
	if (skipTopMark && IsMarkOnTop(0)) {
		bool atMark = false;
		// Mark 0 matches whichever mark is on top; Pop moves it to the opposite stack.
		Pop(&atMark, 0);
	}
}

void zUndo::EndPop(zUndoType type)
{
	fPopDepth -= type == kUndoTypeUndo ? 1 : -1;
}

// The caller owns the returned entry. Null means that a matching mark was passed or the stack ran
// out, and *atMark is then true.
zRecord* zUndo::Pop(bool* atMark, int32_t mark)
{
	*atMark = true;
	zList<zRecord*>& from = pop_stack();
	zList<zRecord*>& to = fPopDepth > 0 ? fRedoStack : fUndoStack;
	while (!from.IsEmpty()) {
		zRecord* entry = from.RemoveEntry(from.First());
		if (!IsMarkEntry(entry)) {
			*atMark = mark == 0;
			return entry;
		}
		const int32_t entryMark = entry->AsInt32(kUndoMark, 0);
		if (to.Prepend(entry) == nullptr)
			delete entry;
		// Other marks are moved across and the search goes on: looking for 5 with marks 3 and 5 on
		// top, 3 is moved, then 5 is moved and ends the call.
		if (mark == 0 || mark == entryMark)
			return nullptr;
	}
	return nullptr;
}

bool zUndo::IsMarkOnTop(int32_t mark) const
{
	const auto* top = pop_stack().First();
	if (top == nullptr || !IsMarkEntry(top->Value()))
		return false;
	return mark == 0 || top->Value()->AsInt32(kUndoMark, 0) == mark;
}

bool zUndo::is_empty(const zList<zRecord*>& stack, bool ignoreMarks)
{
	if (!ignoreMarks)
		return stack.IsEmpty();
	for (const zRecord* entry : stack)
		if (!IsMarkEntry(entry))
			return false;
	return true;
}

void zUndoMaster::AddHandler(zUndoHandler* handler)
{
	if (handler != nullptr)
		fHandlers.Append(handler);
}

void zUndoMaster::RemoveHandler(zUndoHandler* handler)
{
	if (auto* entry = fHandlers.FindEntry(handler))
		fHandlers.RemoveEntry(entry);
}

// BeginPop and EndPop only shift the view to the stack that direction pops
// from; with no skip nothing moves.
bool zUndoMaster::all_start_with_mark(zUndoType type, int32_t mark) const
{
	for (zUndoHandler* handler : fHandlers) {
		zUndo* undo = handler->Undo();
		// Handlers without a zUndo do not count, and with no handlers the answer is true.
		if (undo == nullptr)
			continue;
		undo->BeginPop(type, false);
		const bool onTop = undo->IsMarkOnTop(mark);
		undo->EndPop(type);
		if (!onTop)
			return false;
	}
	return true;
}

void zUndoMaster::Mark(int32_t mark)
{
	// Marking again when the mark is already on top everywhere would only add an empty step. If
	// one handler lacks it, all of them get a new mark.
	if (all_start_with_mark(kUndoTypeUndo, mark))
		return;
	for (zUndoHandler* handler : fHandlers)
		if (zUndo* undo = handler->Undo())
			undo->Mark(mark);
}

int32_t zUndoMaster::UndoToMark(int32_t mark)
{
	// Asked before the loop, because the handlers' own undoing can change what lies on top.
	const bool all = all_start_with_mark(kUndoTypeUndo, mark);
	int32_t result = 0;
	for (zUndoHandler* handler : fHandlers)
		result = handler->UndoToMark(mark, all);
	return result;
}

int32_t zUndoMaster::RedoToMark(int32_t mark)
{
	const bool all = all_start_with_mark(kUndoTypeRedo, mark);
	int32_t result = 0;
	for (zUndoHandler* handler : fHandlers)
		result = handler->RedoToMark(mark, all);
	return result;
}

void zUndoMaster::MakeUndoEmpty()
{
	for (zUndoHandler* handler : fHandlers)
		if (zUndo* undo = handler->Undo())
			undo->MakeUndoEmpty();
}

void zUndoMaster::MakeRedoEmpty()
{
	for (zUndoHandler* handler : fHandlers)
		if (zUndo* undo = handler->Undo())
			undo->MakeRedoEmpty();
}

bool zUndoMaster::IsUndoEmpty(bool ignoreMarks) const
{
	for (zUndoHandler* handler : fHandlers)
		if (zUndo* undo = handler->Undo(); undo != nullptr && !undo->IsUndoEmpty(ignoreMarks))
			return false;
	return true;
}

bool zUndoMaster::IsRedoEmpty(bool ignoreMarks) const
{
	for (zUndoHandler* handler : fHandlers)
		if (zUndo* undo = handler->Undo(); undo != nullptr && !undo->IsRedoEmpty(ignoreMarks))
			return false;
	return true;
}
