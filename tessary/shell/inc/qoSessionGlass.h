#pragma once
#include "qoParamGlass.h"

class qoDocument;
class qoDocumentSession;

// The base of every glass that works on one open document session: it
// knows the session, through which a derived glass reaches the document,
// the output jobs, the tickers, the clocks, the editor model, the icon
// service and the worker thread. It adds no hook of its own and leaves
// InstallHandlers to the derived glass.
//
// The session is borrowed and outlives the glass: the shell tears a
// session down only after the window that owns its glasses has closed.
// Main thread, as every glass.
class qoSessionGlass : public qoParamGlass {
public:
	// The purse is the application's; the session may be null where a
	// glass serves no document (it then has no document either).
	qoSessionGlass(ePurse& purse, qoDocumentSession* session);
	~qoSessionGlass() override;

	qoDocumentSession* Session() const { return fSession; }
	qoDocument* GetDocument() const;

protected:
	qoDocumentSession* const fSession;  // borrowed
};
