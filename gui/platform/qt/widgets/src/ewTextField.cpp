/*
 * Edits a line of text in a QLineEdit, optionally as a search field with a clear button, numeric
 * or hidden. Typed text passes through edited into the text variable, and a changed variable
 * passes through Sync into the field. Both directions cut the text with Limit, so neither side
 * keeps more characters than allowed.
 */
#include <QDoubleValidator>
#include <QLineEdit>
#include <cstring>

#include "eRukVocabulary.h"
#include "ewKinds.h"

ewTextField::ewTextField(ePurse& purse, const zRecord& description, bool search)
	: ewControl(purse, description), fSearch(search)
{
}

eView* ewTextField::Make(ePurse& purse, const char* kind, const zRecord& description)
{
	return new ewTextField(purse, description, kind != nullptr && std::strcmp(kind, "eSearchField") == 0);
}

QString ewTextField::Limit(const QString& text, int32_t limit)
{
	// Zero or a negative limit means no limit.
	if (limit <= 0)
		return text;
	// Characters, not UTF-16 units: a pair is never split.
	const QList<uint> characters = text.toUcs4();
	// Two letters, an emoji and a third letter are 4 characters but 5 UTF-16 units; limit 3 keeps
	// the emoji whole and drops the last letter.
	if (characters.size() <= limit)
		return text;
	return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), limit);
}

QWidget* ewTextField::Qt_CreateWidget(QWidget* parent)
{
	auto* field = new QLineEdit(parent);
	field->setClearButtonEnabled(fSearch);
	QObject::connect(field, &QLineEdit::textChanged, field, [this](const QString& text) { edited(text); });
	return field;
}

void ewTextField::edited(const QString& text)
{
	// Qt's own length limit counts UTF-16 units; the limit here counts
	// characters and holds for pasted text too.
	const QString kept = Limit(text, AsInt32(kRukTextLimit, 0));
	if (kept != text) {
		// This setText emits textChanged again; that pass finds nothing left to cut, so it ends
		// there.
		OnWidget<QLineEdit>([kept](QLineEdit* field) { field->setText(kept); });
	}
	SetCString(kRukText, kept.toUtf8().constData());
}

void ewTextField::SyncAll()
{
	Sync(kRukNumeric);
	Sync(kRukPassword);
	Sync(kRukText);
}

void ewTextField::Sync(zVarID id)
{
	if (id == kRukText || id == kRukTextLimit) {
		// Keeps the store below from starting the trimming again if it leads back here.
		if (fTrimming)
			return;
		const QString text = QString::fromUtf8(AsCString(kRukText, ""));
		const QString kept = Limit(text, AsInt32(kRukTextLimit, 0));
		if (kept != text) {
			// A text set longer than the limit is stored cut.
			fTrimming = true;
			SetCString(kRukText, kept.toUtf8().constData(), kNotifyNever);
			fTrimming = false;
		}
		OnWidget<QLineEdit>([kept](QLineEdit* field) {
			// Setting equal text again would still move the cursor to the end while the user
			// types.
			if (field->text() != kept)
				field->setText(kept);
		});
	} else if (id == kRukNumeric) {
		const bool numeric = AsBool(kRukNumeric, false);
		OnWidget<QLineEdit>([numeric](QLineEdit* field) {
			// The field does not delete a validator it is given in exchange, so old ones would
			// pile up until the field goes. Deleting null is harmless.
			delete field->validator();
			field->setValidator(numeric ? new QDoubleValidator(field) : nullptr);
		});
	} else if (id == kRukPassword) {
		const bool hidden = AsBool(kRukPassword, false);
		OnWidget<QLineEdit>([hidden](QLineEdit* field) {
			field->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
		});
	}
}
