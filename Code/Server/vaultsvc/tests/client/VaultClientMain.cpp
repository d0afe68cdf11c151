// A client of the vault server as a program of another vendor would be: it links only the platform and knows the
// object layer only by its registered interfaces (the generated headers), never loading the object layer's module
// itself; the runtime finds the interfaces' proxies through their registration. The tests run it against a
// server on their state root. Data store "Main"; every command prints its HRESULT and exits 0 on success, 2
// otherwise (3 for a usage error).
//   sequence NAME             a section: the next number of counter NAME on the root object, Commit, the section
//                             released (which commits); a new section reads it back: prints the value
//   peek NAME                 a section reads counter NAME on the root object and is released: prints the value
//   user                      prints the user a section is open for ("user=NAME"), as the server identified the caller
//   setversion COMPONENT N    the data store's data version of COMPONENT (a transaction of its own)
//   getversion COMPONENT      prints it
//   event TEXT                whether a record of the event log holds TEXT (exit 0) or none does (exit 2)
//   report TEXT               writes an information record with TEXT to the event log
//   repository                a repository opens the vault of "Main", prints its name and whether it is open,
//                             its user and display name and the credential-check setting (switching it on),
//                             whether its server tells the time, and the server's computer name,
//                             closes it with commit, reopens it (ReOpen) and prints the settings again,
//                             disconnects, then opens it anew through OpenRepository, clones it and closes the
//                             clone: prints "open=<0|1>" after each step, "clone=<vault name>" for the clone
//   environment STORE         a repository opens the vault of STORE and hands out its environment: prints the
//                             environment version before and after two increments ("version=A B"), the state
//                             names of mask 0x0C01 ("states=A,B,C"), the result of a look-up by a malformed
//                             reference text ("lookup=0x...") and of asking for the document types' collection
//                             ("collections=0x..."), creates a document type named "Drawing<A>" and prints the
//                             result and the number of document types after it ("newtype=0x... types=N"), and
//                             closes with commit
//   document                  creates a document by its ProgID "KSDocument" (unbound) and prints what it answers:
//                             "chain=same" when its file-system, document and hybrid faces are one object,
//                             "isfolder=<HRESULT>", "status=<HRESULT> <description>" and "retention=<HRESULT>"
//   doctype                   creates a document type and a document template by their ProgIDs (unbound): prints
//                             "typechain=same" when two IDs of the type's chain are one object, and the results
//                             of reading each one's name ("typename=0x...", "templatename=0x...")
//   docref                    creates a reference type and a reference by their ProgIDs (unbound): prints
//                             "refchain=same" when two IDs of the type's chain are one object, the results of
//                             reading each one's name ("refTypeName=0x...", "refName=0x...") and the type's constant
//                             ("constant=0|-1")
//   create PROGID...          creates each class by its ProgID through the server (unbound), asking its dispatch
//                             interface: prints "<ProgID>=0x<HRESULT>" of the ProgID's look-up or, when found, of
//                             the creation
//   waiting                   creates a waiting list and a baseline by their ProgIDs (unbound): prints the results
//                             of reading each one's count or moment ("listCount=0x...", "baselineMoment=0x...")
//   folders STORE             a repository opens the vault of STORE, gets its root folder, makes a sub-folder in
//                             it and closes with commit: prints "root=<name>", "made=<name>", the root's number of
//                             sub-folders ("folders=N") and whether it has a child of the new name ("has=<0|1>")
//   storeroot STORE [FOLDER]  with FOLDER: the server makes data store STORE there first (CreateDataStore), and
//                             the client holds the server while it opens the store; a repository opens the vault
//                             of STORE ("open=<HRESULT>") and finds its root folder by the path "\"
//                             ("root=<HRESULT>"), then closes with commit
//   find STORE NAME [GONE]    a repository opens the vault of STORE: prints what it finds at "\GONE"
//                             ("gone=<HRESULT>"), makes a sub-folder of the root folder ("made=<name>"), its path
//                             by ID ("path=<path>"), whether that path names the same ID ("same=<0|1>"), the name
//                             of the object of that ID ("byid=<name>") and the root's sub-folders ("folders=N"),
//                             closes with commit; files an object of the document class named NAME in the root
//                             folder (a section of its own through the repository's server, committed); reopens:
//                             prints the vault's document count ("documents=N"), purges NAME ("purge=<HRESULT>"),
//                             looks for it again ("after=<HRESULT>"), counts again and closes with commit
//   transient STORE           a repository opens the vault of STORE in the user's own context and hands out a
//                             transient search query: prints its ID's length ("idlength=38"), whether a filter
//                             made on a second transient query is found again by its name ("filter=same"), the
//                             documents the query finds with the name pattern "Draw*" and "None*" ("found=N
//                             none=M") and the folders a transient folder query finds ("folders=N")
//   runreport STORE           a repository opens the vault of STORE, makes a report "Listing" sorted descending on
//                             its first column and runs it over the root folder: prints "rows=N" and each row's
//                             first column ("row=<text>"), then runs it with a sort column it does not have and
//                             prints that result ("badsort=0x..."); closes without commit
//   documents STORE [make]    with make: files a document type "Drawing" (an object of the type class with the
//                             document class below it, in a section of its own, committed), then a repository
//                             opens the vault of STORE in the user's own context, where documents are made, and
//                             makes a document of that type in its root folder:
//                             prints "document=<name>" and its workflow status ("status=N"); in any case prints
//                             the root folder's documents ("documents=N"), whether one is named "Drawing"
//                             ("has=<0|1>"), and closes with commit
//   conditional STORE         files a document type "Drawing" and a workflow definition "Release" (Start -> Draft by
//                             Begin, Draft -> Review by Submit, whose condition asks for the file type "dwg"), in
//                             a section of its own, committed; a repository opens the vault of STORE in the user's
//                             own context and makes a document of that type in its root folder, entered into the
//                             workflow (Draft); prints the transitions offered ("offered=N"), Submit's refusal
//                             ("refused=0x<HRESULT>"), then gives the document the file type "dwg" and prints
//                             Submit's result ("submitted=0x<HRESULT>") and the state it reached ("state=<name>");
//                             closes with commit
//   flow STORE                files a document type "Drawing" and a workflow definition "Flow" of four states (Start ->
//                             Draft by Begin, Draft -> Review by Submit, whose condition asks for the file type
//                             "dwg" and which assigns the file type "pdf", Review -> Done by Approve, locked by the
//                             project interlock "Permits"), in a section of its own, committed ("definition=<id>");
//                             a repository opens the vault of STORE in the user's own context: a project definition
//                             "Job" (Start -> Plan -> Done) whose interlock "Permits" no sub-project may pass, a
//                             project folder "Bridge" of it with a sub-project "Phase", Bridge's project workflow
//                             begun ("project=0x<HRESULT>"); a document of the type in Bridge entered into Flow.
//                             Each step prints its result and then "<label>=<state>|<log lines>|<file type>": made,
//                             Submit refused ("refused=", "unchanged="), the file type "dwg" given and Submit
//                             ("submitted=", "review="), Approve held by the interlock ("held=", "held="), the
//                             interlock asking every sub-project to pass and Approve ("approved=", "approved="); the
//                             log line by line ("log=<line>") and "document=<id>"; closes with commit
//   flowstep STORE ID DEFINITION NAME
//                             in the user's own context, the document of ID executes the transition NAME of the
//                             workflow definition of DEFINITION ("step=0x<HRESULT>", then "after=<state>|<log
//                             lines>|<file type>"), closes with commit; the result is the transition's
//   foldercopy STORE          a repository opens the vault of STORE, makes a sub-folder "Plans" of its root folder,
//                             copies it into the root (made unique), deletes the copy and purges it, and closes with
//                             commit: prints "copy=<name>", "kept=<0|1>" (whether the root still has a child of the
//                             copy's name after the deletion), "purge=0x<HRESULT>" and "folders=N"
//   doclife STORE FIRST SECOND
//                             files a document type "Drawing" (as documents make does), then in the user's own
//                             context: folders \Import and \Archive, a document "Part" in \Import with the file
//                             FIRST written into its content stream in chunks, properties, the content read back in
//                             chunks and compared, a document "Sheet", commit; then phases, each rolled back on its
//                             first failure while the next goes on: release, working copy, content SECOND, release
//                             again; a reference Part -> Sheet of a new reference type; copies of Part into \Archive
//                             and into \Import, Sheet moved into \Archive; the earliest revision's state, properties
//                             and content. Each step prints "<step>=0x<HRESULT> [description]", content checks
//                             "<label>=same <bytes>" or "<label>=differs at <offset>"
//   doclifecheck STORE LAST   a later run: \Import\Part's state, properties and content against the file LAST, and
//                             the documents of \Import and \Archive ("import=N archive=M")
//   docimport STORE FILE NAME TYPE [hold]
//                             in the user's own context, a document NAME of type TYPE (an ID, or "-": a new type
//                             "Drawing" numbering revisions A, B ..., its ID printed as "type=<id>") in the root
//                             folder (NAME "FOLDER\NAME": in that folder of the root folder), FILE written into its
//                             content in chunks ("written=<bytes>"), committed; with hold it prints "writing" at
//                             half of the file and waits for a line on its standard input before going on
//   docsite STORE FILE NAME TYPE VALUE
//                             docimport without hold, the document's own text property "Plant.Site" (its set made
//                             once and carried by the document class) written VALUE before the commit
//   docvalues STORE FILE NAME DATE RATIO OFFSET SEALED COST
//                             the document's own properties of the set "Gauge" (made once and carried by the document
//                             class): Inspected (date), Ratio (double), Offset (single), Sealed (boolean) and Cost
//                             (currency) take the values given as text in the invariant locale ("MM/dd/yyyy
//                             HH:mm:ss", "-3.25", "True"); the root folder's document NAME, made as by docimport of
//                             FILE with a new type when the folder holds none; committed
//   docread STORE NAME FILE   whether the root folder holds NAME ("found=0x<HRESULT>") and its content against FILE
//   docsecure STORE NAME HEX  the root folder's document NAME takes the security descriptor HEX (hex digits of a
//                             self-relative descriptor), committed
//   ftsearch STORE WORD [all] a repository opens the vault of STORE in the user's own context and runs a search
//                             query whose one filter asks the document content (with all: the names, properties
//                             and content) for WORD: "found=<rows>", and the failure of the step that failed
//                             ("<step>=0x<HRESULT> [description]")
//   propsearch STORE SET PROPERTY VALUE
//                             as ftsearch, the filter asking the property PROPERTY of the set SET for VALUE
//   docrevise STORE NAME FILE [keep]
//                             the root folder's document NAME released (when it is under revision), then
//                             revised: a working copy with the content FILE ("written=<bytes>"), released
//                             ("revised=status S version V"); each committed; with keep the working copy is
//                             committed unreleased ("kept=status S version V")
//   docrelease STORE NAME     in the user's own context, the document at \NAME (a name, or FOLDER\NAME) released
//                             ("released=status S version V"), committed
//   docpurge STORE NAME       in the user's own context, the vault purges the document at \NAME (a name, or
//                             FOLDER\NAME) for good ("purge=0x<HRESULT>"), committed
//   mkfolder STORE NAME       a folder NAME of the root folder, made in the main area ("made=0x<HRESULT>"), committed
//   doclist STORE FOLDER NAME [main]
//                             in the user's own context (main: in the main area), the folder \FOLDER's documents,
//                             whether one is named NAME and what \FOLDER\NAME leads to: "documents=N has=<0|1>
//                             path=0x<HRESULT>"
//   dochistory STORE NAME     the revisions of the root folder's document NAME: "revisions=N", then each one's
//                             "revision=status S version V"
//   docdelete STORE NAME      the root folder deletes its document NAME, committed
//   sourceread STORE          the vault server's document source for the full-text index, as a client reaches it:
//                             "read=0x<HRESULT>" of reading an object of STORE through it
//   docsee STORE NAME FILE    what the caller finds of the root folder's document NAME ("found=0x<HRESULT>"), its
//                             rights ("rights=0x<mask>", "view=<0|1> edit=<0|1>"), its content against FILE and
//                             whether it may open the content for a change ("change=0x<HRESULT>")
//   doclog STORE NAME [TEXT]  the workflow log of the root folder's document NAME ("log=<lines joined by |>"); with
//                             TEXT the log is then emptied ("clear=0x<HRESULT>") and TEXT appended to it
//                             ("append=0x<HRESULT>"), committed
//   project STORE             a repository opens the vault of STORE: its environment makes a project definition "Job"
//                             whose workflow runs Start -> Plan (Begin) -> Done (Finish), and the root folder a
//                             project folder "Bridge" of it ("folder=<id>"); the folder's project workflow offers
//                             its transitions ("offered=N"), Begin starts it ("begun=0x<HRESULT>"), a second Begin
//                             is refused ("again=0x<HRESULT>"); prints "state=<name>", "status=N" and
//                             "managers=<names>"; closes with commit
//   interlocks STORE          a repository opens the vault of STORE: its environment makes a project definition "Gate"
//                             with the interlocks "Permits" (over folders) and "Drawings" (over documents); each
//                             interlock as the definition hands it out is asked for the query of its kind and sets
//                             its logical OR through it ("<name>=0x<HRESULT>"); each item of the definition's
//                             interlocks is asked for that query and reads the switch back ("<name>item=0x<HRESULT>
//                             or=<0|1>"); closes without commit
//   projectstep STORE ID      a repository opens the vault of STORE: the project folder of ID executes Finish
//                             ("finish=0x<HRESULT>"), then prints "status=N" and "managers=<names>"; closes with
//                             commit; the result is Finish's
//   storeversion STORE COMPONENT [N]
//                             the data version of COMPONENT of data store STORE: printed ("version=<N>"), or set to N
//   privileges STORE          the keys of the vault's privileges, sorted ("privilege=<key>"), and their number
//   hasprivileges STORE KEY...
//                             whether the vault holds a privilege of each key ("<key>=0", or "<key>=1 <display
//                             name>|<category>")
//   ageprivileges STORE KEY...
//                             the privileges of the keys take the display name "Older Name" and the category "Older
//                             Category", committed
//   maintain STORE            a repository opens the vault of STORE and sets a counter back ("reset=0x<HRESULT>"),
//                             removes the root object's streams ("streams=0x<HRESULT>") and lists the caller's
//                             privileges on the vault ("privileges=0x<HRESULT> rows=N"); closes without commit
//   selectionpurge STORE      a repository makes a selection of the caller's in the vault of STORE (committed),
//                             removes and purges it ("purge=0x<HRESULT>", committed) and counts the caller's
//                             selections ("selections=N")
//   vaultsecure STORE HEX     the vault's root object takes the security descriptor HEX and role-based security is
//                             switched off, so that the descriptor decides who administers the vault; committed
//   trywrite STORE WHAT TEXT DOC TYPE
//                             one write of TEXT, committed when taken ("write=0x<HRESULT>", "commit=0x<HRESULT>"):
//                             of the root folder's document DOC (WHAT: redline, thumbnail, rendition or
//                             renditionredlines by GetStream, the same with "version" by Begin, GetWritableStream and
//                             End, viewerdata, lockid), of the vault's switches (rolebased, visibility, typesecurity
//                             through the environment, metarolebased through the meta store; TEXT on or off), of its
//                             meta store (hostprogid, metapropertyset, role, privilegename of "_WF_DISPATCH",
//                             propertydefname, propertysetname and classname of configsecure's "KeptSet.KeptKind",
//                             "KeptSet" and "KeptClass") or of its configuration through the environment (newtype,
//                             propertyset, workflowdef, roleprivileges: "_WF_DISPATCH" given to role TEXT; typename
//                             and typescript of the document type of ID TYPE; statedescription,
//                             transitiondescription, newcondition, conditionexplanation, newinterlock and
//                             newassignment (of "KeptSet.KeptKind") of configsecure's "KeptFlow"; removecondition,
//                             removeinterlock and removeassignment take the last item out of the transition's list
//                             through the list's Remove (TEXT unused), moveinterlock moves the first interlock
//                             condition one place down through the list's Move; projdescription, projstatedescription
//                             and projtransitiondescription of its "KeptProject", removeprojinterlock takes the last
//                             item out of that definition's workflow interlocks through the list's Remove)
//                             or of the property filters of its interlocks (gatefiltervalue, drawingsfiltervalue,
//                             removedrawingsfilter: WriteKeptInterlock)
//   vaultstate STORE DOC TYPE what trywrite changes, one "<what>=<value>" a line (counts of the collections it adds
//                             to), read without commit
//   configsecure STORE HEX    makes the role "Keepers", the document type "Kept" ("type=<id>"), the workflow
//                             definition "KeptFlow" (states "KeptStart", "KeptDraft", transition "KeptBegin" with the
//                             condition "KeptCheck", the interlock condition "KeptLock" and an assignment of
//                             "KeptSet.KeptNote"), the project definition "KeptProject" (states "KeptOpen", "KeptPlan",
//                             transition "KeptPlanBegin", folder interlock "KeptGate") and the meta store's "KeptSet" (definitions "KeptKind",
//                             "KeptNote") and "KeptClass", the parts of the interlocks (MakeKeptInterlockParts), the
//                             work-area template "KeptWork" and the vault's field-path definition;
//                             then gives the configuration the security data HEX through
//                             the environment (HEX "-": none); committed
//   configgrant STORE SD      gives the configuration the security data SD through the environment, SD its text form
//                             ("O:...G:...D:(...)") or the hex digits of the self-relative descriptor; committed
//   tryconfig STORE WHAT TEXT DOC TYPE
//                             one write of TEXT as trywrite's: of the document type of ID TYPE (separator, hybrid,
//                             availability, typeflow, newtemplate), of configsecure's "KeptFlow" (flowdescription,
//                             newstate, newtransition, stateitemdata), "KeptProject" (projnewstate), "KeptWork"
//                             (workdescription, worknewstate) and the field-path definition (pathdragdrop,
//                             pathnewlevel), a type TEXT made straight through a section (maketype), of the change
//                             privilege (changeprivilege), of the root folder's document DOC (reindex), or of the
//                             root folder's role assignments (roleassign, roleremove of "Keepers" for the account TEXT;
//                             keeperprivilege: "Keepers" also grants the privilege TEXT)
//   configstate STORE TYPE    what tryconfig changes, one "<what>=<value>" a line, read without commit
//   worklistgrant STORE SD    gives the vault's entry for other users' work lists the security data SD (its text
//                             form) through the repository, as an administrator of the vault
//   userdb NAME MODULE        the server hands out its user database (DKSServer10): prints whether the user
//                             database's module MODULE is loaded in this process before ("before=<0|1>"), the
//                             number of its users ("users=N"), the full name of user NAME ("fullname=<text>") and
//                             whether MODULE is loaded after ("after=<0|1>"): the program never loads it itself; the
//                             runtime loads it as the home of the proxies its registration names
//   userrecord NAME INITIALS TITLE DESCRIPTION UNIT
//                             the server's user database stores these values of user NAME (an administrator's
//                             change, as the user's sheet in the console makes it)
//   upgrade STORE MODULE [hold | cancelat=N]
//                             upgrades the schema of data store STORE through a repository, printing the progress the
//                             server reports ("total=<N>", "position=<N>"); MODULE is loaded first: it carries the
//                             stubs of the progress interface, which the server's reports need in this process. With
//                             hold it prints "holding" when the server reports position 1 and never answers that call;
//                             with cancelat=N the report of position N answers 0x800704C7 (cancelled)
//   session                   keeps one connection for as long as it runs: activates the server and has it hand out
//                             its user database (one line, its HRESULT), then answers each line of its standard input
//                             with one line, the HRESULT of the step it names: "count" (the user database's users),
//                             "mkgroup NAME" (a group of the database's own, for administrators only) or "renew" (a
//                             new activation and user database in this process, in place of the first); ends at the
//                             end of its input
//   secwrite STORE WHAT PATH ARGUMENT
//                             one write as the caller, committed when taken ("write=0x<HRESULT>", "commit=0x<HRESULT>"):
//                             subwp (the vault's RequireChangeThroughSubWP, ARGUMENT on or off), rootsecurity (the
//                             vault's root object's descriptor, through a section), security (the security data of the
//                             folder or document at PATH, "\" the root folder), openfolder (the folder's and its
//                             documents' security data), rename (to ARGUMENT), move (into the folder ARGUMENT), content
//                             (a revision with the file ARGUMENT, in the caller's own context); a descriptor is its
//                             text form, hex digits or "same" (the present one written again)
//   secstate STORE PATH       what secwrite changes: "subwp=<0|1>", "root=", "rootfolder=", and of PATH
//                             "found=0x<HRESULT>", "security=", "name=" (descriptors in text form, "none")
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>
#include <Engine/EngineServer.h>
#include <Base/LocalMemory.h>
#include <Security/SecurityDescriptor.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsDocumentConfigurableWorkflow.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsFieldPath.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsProjectWorkflow.h>
#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsSelection.h>
#include <vaultsvc/KsTransient.h>
#include <vaultsvc/KsBaseline.h>
#include <vaultsvc/KsWaitingList.h>
#include <vaultsvc/KsWorkPackage.h>
#include <vaultsvc/KsWorkTemplate.h>
#include <vaultsvc/KsVersionable.h>
#include <vaultsvc/KsWorkflow.h>
#include <vaultsvc/KsedmRepository.h>
#include <ftindex/FullTextIndex.h>
#include <userdb/UserDatabaseProvider.h>
#include <KsModelIds.h>

#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/StdStream.h>
#include <Com/Streams.h>
#include <Com/VariantValue.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#include <Modules/Modules.h>
#include <Rpc/Rpc.h>

#include <algorithm>
#include <iterator>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The vault server's class, as its registration names it.
constexpr CLSID kLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

int Said(HRESULT hr) {
  std::string description;
  ComPtr<IErrorInfo> info;
  if (FAILED(hr) && GetErrorInfo(0, &info) == S_OK && info) {
    BStr text;
    if (SUCCEEDED(info->GetDescription(&text)) && text.Get()) description = " " + WideToUtf8(text.Get());
  }
  std::printf("0x%08X%s\n", static_cast<unsigned>(hr), description.c_str());
  return SUCCEEDED(hr) ? 0 : 2;
}

HRESULT MainStore(ComPtr<DKSDataStore>& store) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  if (FAILED(hr)) std::printf("activation: ");
  ComPtr<IDispatch> found;
  if (SUCCEEDED(hr) && FAILED(hr = server->GetDataStore(BStr(u"Main").Get(), &found))) std::printf("data store: ");
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  return hr;
}

HRESULT OpenSection(DKSDataStore* store, ComPtr<DKSSection>& section, BStr& rootId) {
  ComPtr<IDispatch> opened, root;
  ComPtr<DKSObject> object;
  HRESULT hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_RootObject(&root);
  if (SUCCEEDED(hr)) hr = root->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&object));
  if (SUCCEEDED(hr)) hr = object->GetIDText(&rootId);
  return hr;
}

HRESULT Sequence(DKSDataStore* store, const BStr& name) {
  LONG written = 0;
  {
    ComPtr<DKSSection> section;
    BStr root;
    HRESULT hr = OpenSection(store, section, root);
    if (SUCCEEDED(hr)) hr = section->get_NextSequenceNumber(root.Get(), name.Get(), &written);
    if (SUCCEEDED(hr)) hr = section->Commit();  // marks the transaction; the release below commits it
    if (FAILED(hr)) return hr;
  }
  ComPtr<DKSSection> section;
  BStr root;
  LONG read = -1;
  HRESULT hr = OpenSection(store, section, root);
  if (SUCCEEDED(hr)) hr = section->get_SequenceNumber(root.Get(), name.Get(), &read);
  if (SUCCEEDED(hr)) std::printf("%s=%ld\n", WideToUtf8(name.Get()).c_str(), static_cast<long>(read));
  return SUCCEEDED(hr) && read != written ? E_UNEXPECTED : hr;
}

HRESULT Peek(DKSDataStore* store, const BStr& name) {
  ComPtr<DKSSection> section;
  BStr root;
  LONG value = -1;
  HRESULT hr = OpenSection(store, section, root);
  if (SUCCEEDED(hr)) hr = section->get_SequenceNumber(root.Get(), name.Get(), &value);
  if (SUCCEEDED(hr)) std::printf("%s=%ld\n", WideToUtf8(name.Get()).c_str(), static_cast<long>(value));
  return hr;
}

HRESULT User(DKSDataStore* store) {
  ComPtr<DKSSection> section;
  BStr root, user;
  HRESULT hr = OpenSection(store, section, root);
  if (SUCCEEDED(hr)) hr = section->get_User(&user);
  if (SUCCEEDED(hr)) std::printf("user=%s\n", WideToUtf8(user.Get() ? user.Get() : u"").c_str());
  return hr;
}

// Whether a module of this file name is mapped into this process.
bool ModuleMapped(const std::string& fileName) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() > fileName.size() && line.compare(line.size() - fileName.size(), fileName.size(), fileName) == 0 &&
        line[line.size() - fileName.size() - 1] == '/')
      return true;
  return false;
}

// The user database the server hands out (a new activation of the server, DKSServer10); *database is the caller's
// reference.
HRESULT ServerUserDatabase(IICUserDB7** database) {
  ComPtr<DKSServer> server;
  ComPtr<DKSServer10> tenth;
  ComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  if (SUCCEEDED(hr)) hr = server->QueryInterface(IID_DKSServer10, reinterpret_cast<void**>(&tenth));
  if (SUCCEEDED(hr)) hr = tenth->CreateUserDatabase(&object);
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IICUserDB7, reinterpret_cast<void**>(database));
  return hr;
}

HRESULT UserDatabaseOfServer(const BStr& name, const std::string& module) {
  ComPtr<IICUserDB7> database;
  ComPtr<IICUsers> users;
  ComPtr<IICUser> user;
  ComPtr<IICUser5> fifth;
  LONG count = 0;
  BStr fullName;
  const std::string fileName = module.substr(module.find_last_of('/') + 1);
  std::printf("before=%d\n", ModuleMapped(fileName) ? 1 : 0);
  HRESULT hr = ServerUserDatabase(&database);
  if (SUCCEEDED(hr)) hr = database->get_Users(&users);
  if (SUCCEEDED(hr)) hr = users->get_Count(&count);
  if (SUCCEEDED(hr)) hr = database->GetUser(VariantValue(name.Get()).Get(), &user);
  if (SUCCEEDED(hr)) hr = user->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&fifth));
  if (SUCCEEDED(hr)) hr = fifth->get_FullName(&fullName);
  if (SUCCEEDED(hr))
    std::printf("users=%ld\nfullname=%s\n", static_cast<long>(count),
                WideToUtf8(fullName.Get() ? fullName.Get() : u"").c_str());
  std::printf("after=%d\n", ModuleMapped(fileName) ? 1 : 0);
  return hr;
}

// User name's record values, through the user database the server hands out, stored.
HRESULT UserRecord(const BStr& name, char** values) {
  ComPtr<IICUserDB7> database;
  ComPtr<IICUser> user;
  ComPtr<IICUser5> fifth;
  HRESULT hr = ServerUserDatabase(&database);
  if (SUCCEEDED(hr)) hr = database->GetUser(VariantValue(name.Get()).Get(), &user);
  if (SUCCEEDED(hr)) hr = user->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&fifth));
  if (SUCCEEDED(hr)) hr = fifth->put_Initials(BStr(Utf8ToWide(values[0])).Get());
  if (SUCCEEDED(hr)) hr = fifth->put_Title(BStr(Utf8ToWide(values[1])).Get());
  if (SUCCEEDED(hr)) hr = fifth->put_Description(BStr(Utf8ToWide(values[2])).Get());
  if (SUCCEEDED(hr)) hr = fifth->put_OrganizationalUnit(BStr(Utf8ToWide(values[3])).Get());
  if (SUCCEEDED(hr)) hr = fifth->Update(VARIANT_FALSE);
  return hr;
}

HRESULT GetVersion(DKSDataStore* store, const BStr& component) {
  LONG version = 0;
  const HRESULT hr = store->GetDataVersion(component.Get(), &version);
  if (SUCCEEDED(hr)) std::printf("%ld\n", static_cast<long>(version));
  return hr;
}

HRESULT PrintOpen(IKSDocumentRepository31* repository) {
  VARIANT_BOOL open = VARIANT_FALSE;
  const HRESULT hr = repository->get_IsOpen(&open);
  if (SUCCEEDED(hr)) std::printf("open=%d\n", open ? 1 : 0);
  return hr;
}

// The vault's user, the credential-check setting (switched on when it is off, committed by the close that follows,
// where the caller administers the vault: another account leaves it as it is) and the vault's display name.
HRESULT PrintSettings(IKSDocumentRepository31* repository) {
  BStr user, name;
  VARIANT_BOOL check = VARIANT_FALSE;
  HRESULT hr = repository->get_User(&user);
  if (SUCCEEDED(hr)) hr = repository->get_DisplayName(&name);
  if (SUCCEEDED(hr)) hr = repository->get_CheckCredentials(&check);
  if (SUCCEEDED(hr) && !check && (hr = repository->put_CheckCredentials(VARIANT_TRUE)) == E_ACCESSDENIED) hr = S_OK;
  if (FAILED(hr)) {
    std::printf("settings: ");
    return hr;
  }
  std::printf("user=%s vault=%s checkcredentials=%d\n", WideToUtf8(user.Get() ? user.Get() : u"").c_str(),
              WideToUtf8(name.Get() ? name.Get() : u"").c_str(), check ? 1 : 0);
  return S_OK;
}

// The object-layer server the repository works with: its time, computer name and file-system share path.
HRESULT PrintServer(IKSDocumentRepository31* repository) {
  DATE now = 0;
  ComPtr<IDispatch> found;
  ComPtr<DKSServer> server;
  BStr computer, share;
  HRESULT hr = repository->get_ServerTime(&now);
  if (SUCCEEDED(hr)) hr = repository->get_KSServer(&found);
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_DKSServer, reinterpret_cast<void**>(&server));
  if (SUCCEEDED(hr)) hr = server->get_ComputerName(&computer);
  if (SUCCEEDED(hr)) hr = repository->get_KSFSSharePath(&share);
  if (FAILED(hr)) {
    std::printf("server: ");
    return hr;
  }
  std::printf("servertime=%d computer=%s share=%s\n", now > 0 ? 1 : 0,
              WideToUtf8(computer.Get() ? computer.Get() : u"").c_str(),
              WideToUtf8(share.Get() ? share.Get() : u"").c_str());
  return S_OK;
}

HRESULT OpenMain(IKSDocumentRepository31* repository) {
  return repository->OpenRepository(BStr(u"Main").Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE, nullptr,
                                    2, nullptr);
}

HRESULT Repository() {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = OpenMain(repository.Get()))) std::printf("open: ");
  BStr name;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = repository->get_Name(&name))) {
    std::printf("name=%s\n", WideToUtf8(name.Get() ? name.Get() : u"").c_str());
  }
  if (SUCCEEDED(hr)) hr = PrintOpen(repository.Get());
  if (SUCCEEDED(hr)) hr = PrintSettings(repository.Get());
  if (SUCCEEDED(hr)) hr = PrintServer(repository.Get());
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  if (SUCCEEDED(hr)) hr = PrintOpen(repository.Get());
  if (SUCCEEDED(hr) && FAILED(hr = repository->ReOpen(VARIANT_FALSE))) std::printf("reopen: ");
  if (SUCCEEDED(hr)) hr = PrintOpen(repository.Get());
  if (SUCCEEDED(hr)) hr = PrintSettings(repository.Get());
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseConnections())) std::printf("disconnect: ");
  if (SUCCEEDED(hr)) hr = PrintOpen(repository.Get());
  if (SUCCEEDED(hr) && FAILED(hr = OpenMain(repository.Get()))) std::printf("open again: ");
  if (SUCCEEDED(hr)) hr = PrintOpen(repository.Get());
  ComPtr<IDispatch> made;
  ComPtr<IKSDocumentRepository31> clone;
  if (SUCCEEDED(hr) && FAILED(hr = repository->Clone(&made))) std::printf("clone: ");
  if (SUCCEEDED(hr)) {
    hr = made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&clone));
  }
  BStr cloneName;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = clone->get_Name(&cloneName))) {
    std::printf("clone=%s\n", WideToUtf8(cloneName.Get() ? cloneName.Get() : u"").c_str());
  }
  if (SUCCEEDED(hr) && FAILED(hr = clone->CloseRepository(VARIANT_FALSE))) std::printf("clone close: ");
  if (SUCCEEDED(hr)) hr = PrintOpen(clone.Get());
  if (SUCCEEDED(hr)) hr = PrintOpen(repository.Get());
  return hr;
}

// The accounts and privileges a client reads through the repository: a privilege by key and one by a catalogue
// code that names nothing, the groups rights can be granted to, and how a user is shown.
HRESULT Accounts() {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = OpenMain(repository.Get()))) std::printf("open: ");
  VARIANT none, key, code, mask;
  VariantInit(&none);
  VariantInit(&key);
  VariantInit(&code);
  VariantInit(&mask);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(u"_FOLDER_CREATE");
  code.vt = mask.vt = VT_I4;
  code.lVal = 0x01000000;
  mask.lVal = 0x02000000;
  VARIANT_BOOL granted = VARIANT_FALSE;
  if (SUCCEEDED(hr) && FAILED(hr = repository->HasPrivilege(nullptr, none, none, key, none, 0x12, &granted))) {
    std::printf("privilege: ");
  }
  if (SUCCEEDED(hr)) std::printf("privilege=%d\n", granted ? 1 : 0);
  if (SUCCEEDED(hr)) {
    granted = VARIANT_TRUE;
    const HRESULT unknown = repository->HasPrivilege(nullptr, none, code, mask, none, 0x02, &granted);
    std::printf("unknown=0x%08X granted=%d\n", static_cast<unsigned>(unknown), granted ? 1 : 0);
  }
  VariantClear(&key);
  VARIANT groups;
  VariantInit(&groups);
  if (SUCCEEDED(hr) && FAILED(hr = repository->GetUserGroups(&groups))) std::printf("groups: ");
  if (SUCCEEDED(hr)) {
    LONG upper = -1;
    if (groups.vt == (VT_ARRAY | VT_BSTR)) SafeArrayGetUBound(groups.parray, 1, &upper);
    std::printf("groups=%ld\n", static_cast<long>(upper + 1));
  }
  VariantClear(&groups);
  BStr shown;
  if (SUCCEEDED(hr) && FAILED(hr = repository->GetFullUserName(BStr(u"nobody-known").Get(), VARIANT_TRUE, &shown))) {
    std::printf("fullname: ");
  }
  if (SUCCEEDED(hr)) std::printf("shown=%s\n", WideToUtf8(shown.Get() ? shown.Get() : u"").c_str());
  return hr;
}

// Administration through the repository: what the vault's administrator may do and another account is refused.
HRESULT Maintain(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(),
                                                               nullptr, nullptr, VARIANT_FALSE, nullptr, 2,
                                                               nullptr))) {
    std::printf("open: ");
  }
  if (FAILED(hr)) return hr;
  std::printf("reset=0x%08X\n", static_cast<unsigned>(repository->ResetSequence(BStr(u"Numbers").Get(), 7)));
  // An ID that names no stream: only the administrator gets as far as finding that out.
  std::printf("streams=0x%08X\n",
              static_cast<unsigned>(repository->RemoveStreamByID(BStr(u"{00000000-0000-0000-0000-000000000000}").Get())));
  VARIANT none;
  VariantInit(&none);
  ComPtr<IDispatch> listing;
  const HRESULT listed = repository->GetUserPrivileges(nullptr, none, 0x02, &listing);
  ComPtr<IKSTableView> table;
  LONG rows = -1;
  if (SUCCEEDED(listed) && SUCCEEDED(listing->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&table)))) {
    table->get_RowCount(&rows);
  }
  std::printf("privileges=0x%08X rows=%ld\n", static_cast<unsigned>(listed), static_cast<long>(rows));
  // The listing holds the vault's transaction: it goes before the close.
  table.Reset();
  listing.Reset();
  return repository->CloseRepository(VARIANT_FALSE);
}

// A selection made, committed, then removed and purged through the repository: what the removal answered, and how
// many selections the account lists afterwards.
HRESULT SelectionPurge(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(),
                                                               nullptr, nullptr, VARIANT_FALSE, nullptr, 2,
                                                               nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> made;
  ComPtr<IKSSelection> selection;
  BStr id;
  if (SUCCEEDED(hr) && FAILED(hr = repository->NewSelection(&made))) std::printf("new: ");
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSSelection, reinterpret_cast<void**>(&selection));
  if (SUCCEEDED(hr)) hr = selection->get_ID(&id);
  selection.Reset();
  made.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  if (SUCCEEDED(hr) && FAILED(hr = repository->ReOpen(VARIANT_FALSE))) std::printf("reopen: ");
  if (FAILED(hr)) return hr;
  VARIANT named;
  VariantInit(&named);
  named.vt = VT_BSTR;
  named.bstrVal = id.Get();
  std::printf("purge=0x%08X\n", static_cast<unsigned>(repository->RemoveAndPurgeSelection(named)));
  if (FAILED(hr = repository->ReOpen(VARIANT_TRUE))) std::printf("reopen: ");
  ComPtr<IDispatch> listed;
  ComPtr<IKSTableViewCollectionBase> selections;
  LONG count = -1;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Selections(&listed))) std::printf("list: ");
  if (SUCCEEDED(hr)) hr = listed->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&selections));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = selections->get_Count(&count))) std::printf("selections=%ld\n", long(count));
  selections.Reset();
  listed.Reset();
  if (SUCCEEDED(hr)) hr = repository->CloseRepository(VARIANT_FALSE);
  return hr;
}

HRESULT PrintStateNames(IKSEDMEnvironment16* environment) {
  VARIANT names;
  VariantInit(&names);
  HRESULT hr = environment->GetWorkflowStateNames(0x0C01, &names);
  if (FAILED(hr)) return hr;
  std::string text;
  LONG upper = -1;
  if (names.vt == (VT_ARRAY | VT_BSTR)) SafeArrayGetUBound(names.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    BSTR name = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(names.parray, &i, &name))) text += (i ? "," : "") + WideToUtf8(name ? name : u"");
    SysFreeString(name);
  }
  VariantClear(&names);
  std::printf("states=%s\n", text.c_str());
  return S_OK;
}

// Creates the document type "Drawing<number>" through the environment and counts the environment's types (by
// the collection's automation face: its table-view interface is the server's own).
// The number of items of a collection, asked through its automation face; -1 when it cannot be read.
long CountOf(IDispatch* collection) {
  OLECHAR countName[] = u"Count";
  OLECHAR* names[] = {countName};
  DISPID id = 0;
  HRESULT hr = collection ? collection->GetIDsOfNames(IID_NULL, names, 1, 0, &id) : E_POINTER;
  VARIANT count;
  VariantInit(&count);
  DISPPARAMS none{};
  if (SUCCEEDED(hr)) hr = collection->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&count, &count, 0, VT_I4);
  const long counted = SUCCEEDED(hr) ? static_cast<long>(count.lVal) : -1L;
  VariantClear(&count);
  return counted;
}

HRESULT NewDocumentType(IKSEDMEnvironment16* environment, LONG number) {
  const std::u16string name = u"Drawing" + Utf8ToWide(std::to_string(number));
  ComPtr<IDispatch> type, types;
  const HRESULT made = environment->NewDocumentType(BStr(name.c_str()).Get(), &type);
  HRESULT hr = environment->get_DocumentTypes(&types);
  const long counted = SUCCEEDED(hr) ? CountOf(types.Get()) : -1L;
  if (SUCCEEDED(hr) && counted < 0) hr = E_UNEXPECTED;
  std::printf("newtype=0x%08X types=%ld\n", static_cast<unsigned>(made), counted);
  return FAILED(made) ? made : hr;
}

HRESULT Environment(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr,
                                                                nullptr, VARIANT_FALSE, nullptr, 2, nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> handed;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Environment(&handed))) std::printf("environment: ");
  ComPtr<IKSEDMEnvironment16> environment;
  if (SUCCEEDED(hr)) {
    hr = handed->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  LONG before = -1, after = -1;
  if (SUCCEEDED(hr)) hr = environment->get_EnvironmentVersion(&before);
  if (SUCCEEDED(hr)) hr = environment->IncrementEnvironmentVersion();
  if (SUCCEEDED(hr)) hr = environment->IncrementEnvironmentVersion();
  if (SUCCEEDED(hr)) hr = environment->get_EnvironmentVersion(&after);
  if (SUCCEEDED(hr)) std::printf("version=%ld %ld\n", static_cast<long>(before), static_cast<long>(after));
  if (SUCCEEDED(hr)) hr = PrintStateNames(environment.Get());
  if (SUCCEEDED(hr)) {
    ComPtr<IDispatch> found;
    std::printf("lookup=0x%08X\n",
                static_cast<unsigned>(environment->GetDocumentTypeByID(BStr(u"not an id").Get(), &found)));
    ComPtr<IDispatch> collection;
    std::printf("collections=0x%08X\n", static_cast<unsigned>(environment->get_DocumentTypes(&collection)));
  }
  if (SUCCEEDED(hr)) hr = NewDocumentType(environment.Get(), before);
  // The environment holds the repository's transaction: it goes first, so that the close commits it alone.
  environment.Reset();
  handed.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

bool SameObject(IUnknown* a, IUnknown* b) {
  ComPtr<IUnknown> first, second;
  return SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first))) &&
         SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second))) && first.Get() == second.Get();
}

HRESULT Document() {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(u"KSDocument", &clsid);
  if (FAILED(hr)) std::printf("progid: ");
  ComPtr<IKSDocument17> document;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocument17, reinterpret_cast<void**>(&document));
    if (FAILED(hr)) std::printf("activation: ");
  }
  ComPtr<IKSFSObject> fileSystem;
  ComPtr<IKSHybridDocument3> hybrid;
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&fileSystem));
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSHybridDocument3, reinterpret_cast<void**>(&hybrid));
  if (FAILED(hr)) return hr;
  std::printf("chain=%s\n", SameObject(document.Get(), fileSystem.Get()) && SameObject(document.Get(), hybrid.Get())
                                ? "same" : "different");
  VARIANT_BOOL isFolder = VARIANT_FALSE;
  std::printf("isfolder=");
  Said(fileSystem->get_IsFolder(&isFolder));
  BStr status;
  std::printf("status=");
  Said(document->get_Status(&status));
  ComPtr<IKSRetentionControl> retention;
  std::printf("retention=");
  Said(document->QueryInterface(IID_IKSRetentionControl, reinterpret_cast<void**>(&retention)));
  return S_OK;
}

// Unbound document types and templates made by their ProgIDs: each answers its chain as one object and its
// methods with its own "not initialized" error.
HRESULT DocumentTypeAndTemplate() {
  CLSID typeClass{}, templateClass{};
  HRESULT hr = CLSIDFromProgID(u"KSDocumentType", &typeClass);
  if (SUCCEEDED(hr)) hr = CLSIDFromProgID(u"KSDocumentTemplate", &templateClass);
  if (FAILED(hr)) std::printf("progid: ");
  ComPtr<IKSDocumentType15> type;
  ComPtr<IKSDocumentTemplate3> documentTemplate;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(typeClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentType15,
                          reinterpret_cast<void**>(&type));
  }
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(templateClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentTemplate3,
                          reinterpret_cast<void**>(&documentTemplate));
  }
  if (FAILED(hr)) std::printf("activation: ");
  ComPtr<IKSDocumentType> first;
  if (SUCCEEDED(hr)) hr = type->QueryInterface(IID_IKSDocumentType, reinterpret_cast<void**>(&first));
  if (FAILED(hr)) return hr;
  std::printf("typechain=%s\n", SameObject(type.Get(), first.Get()) ? "same" : "different");
  BStr name;
  std::printf("typename=");
  Said(type->get_Name(&name));
  std::printf("templatename=");
  Said(documentTemplate->get_Name(&name));
  return S_OK;
}

HRESULT ReferenceTypeAndReference() {
  CLSID typeClass{}, referenceClass{};
  HRESULT hr = CLSIDFromProgID(u"KSDocRefType", &typeClass);
  if (SUCCEEDED(hr)) hr = CLSIDFromProgID(u"KSDocRef", &referenceClass);
  if (FAILED(hr)) std::printf("progid: ");
  ComPtr<IKSDocRefType5> type;
  ComPtr<IKSDocRef> reference;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(typeClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocRefType5, reinterpret_cast<void**>(&type));
  }
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(referenceClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocRef,
                          reinterpret_cast<void**>(&reference));
  }
  if (FAILED(hr)) std::printf("activation: ");
  ComPtr<IKSDocRefType> first;
  if (SUCCEEDED(hr)) hr = type->QueryInterface(IID_IKSDocRefType, reinterpret_cast<void**>(&first));
  if (FAILED(hr)) return hr;
  std::printf("refchain=%s\n", SameObject(type.Get(), first.Get()) ? "same" : "different");
  BStr name;
  std::printf("refTypeName=");
  Said(type->get_Name(&name));
  std::printf("refName=");
  Said(reference->get_Name(&name));
  VARIANT_BOOL constant = VARIANT_TRUE;
  hr = type->get_ConstantFalse(&constant);
  if (SUCCEEDED(hr)) std::printf("constant=%d\n", static_cast<int>(constant));
  return hr;
}

// Each class of progIds made through the server by its ProgID, as its dispatch interface: "<ProgID>=0x<HRESULT>".
int CreateByProgIds(int count, char** progIds) {
  for (int i = 0; i < count; ++i) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(Utf8ToWide(progIds[i]).c_str(), &clsid);
    ComPtr<IDispatch> made;
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&made));
    }
    std::printf("%s=0x%08X\n", progIds[i], static_cast<unsigned>(hr));
  }
  return 0;
}

HRESULT WaitingListAndBaseline() {
  CLSID listClass{}, baselineClass{};
  HRESULT hr = CLSIDFromProgID(u"KSWaitingList", &listClass);
  if (SUCCEEDED(hr)) hr = CLSIDFromProgID(u"KSBaseline", &baselineClass);
  if (FAILED(hr)) std::printf("progid: ");
  ComPtr<IKSWaitingList> list;
  ComPtr<IKSBaseline> baseline;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(listClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSWaitingList, reinterpret_cast<void**>(&list));
  }
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(baselineClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSBaseline,
                          reinterpret_cast<void**>(&baseline));
  }
  if (FAILED(hr)) {
    std::printf("activation: ");
    return hr;
  }
  LONG count = 0;
  std::printf("listCount=");
  Said(list->get_Count(&count));
  DATE moment = 0;
  std::printf("baselineMoment=");
  Said(baseline->get_MomentDate(&moment));
  return S_OK;
}

int FindEvent(const std::string& text) {
  std::vector<CvEventRecord> records;
  if (CvReadEventLog({}, &records) != ERROR_SUCCESS) return 2;
  for (const CvEventRecord& record : records) {
    if (WideToUtf8(record.text).find(text) != std::string::npos) return 0;
  }
  return 2;
}

int Report(const std::string& text) {
  HANDLE source = RegisterEventSourceW(nullptr, u"vaultsvc_client");
  if (!source) return 2;
  const std::u16string wide = Utf8ToWide(text);
  LPCWSTR strings[] = {wide.c_str()};
  const BOOL written = ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
  return written ? 0 : 2;
}

HRESULT Folders(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr,
                                                              nullptr, VARIANT_FALSE, nullptr, 2, nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> rootObject, madeObject;
  ComPtr<IKSFolder> root, made;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Root(&rootObject))) std::printf("root: ");
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  BStr rootName, madeName;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->get_DisplayName(&rootName))) {
    std::printf("root=%s\n", WideToUtf8(rootName.Get() ? rootName.Get() : u"").c_str());
  }
  if (SUCCEEDED(hr) && FAILED(hr = repository->NewFolder(rootObject.Get(), &madeObject))) std::printf("new: ");
  if (SUCCEEDED(hr)) hr = madeObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = made->get_DisplayName(&madeName))) {
    std::printf("made=%s\n", WideToUtf8(madeName.Get() ? madeName.Get() : u"").c_str());
  }
  LONG count = -1;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->GetFolderCount(0, &count))) std::printf("folders=%ld\n", long(count));
  VARIANT_BOOL has = VARIANT_FALSE;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->HasChildWithDisplayName(madeName.Get(), &has))) {
    std::printf("has=%d\n", has ? 1 : 0);
  }
  made.Reset();
  madeObject.Reset();
  root.Reset();
  rootObject.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

// An object of the document class named name, filed as a document in the vault's root folder and committed: in a
// section of its own that the repository's object-layer server opens, so that the repository's apartment ends it
// (and commits) before it serves the repository's next call.
HRESULT SeedDocument(IKSDocumentRepository31* repository, const std::u16string& storeName,
                     const std::u16string& name) {
  ComPtr<IDispatch> serverFace, storeFace, opened, metaFace, rootFace, folderFace, made;
  ComPtr<DKSServer> server;
  ComPtr<DKSDataStore> store;
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> cls;
  ComPtr<DKSObject> root, folder, object;
  HRESULT hr = repository->get_KSServer(&serverFace);
  if (SUCCEEDED(hr)) hr = serverFace->QueryInterface(IID_DKSServer, reinterpret_cast<void**>(&server));
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSDocument").Get(), &cls);
  if (SUCCEEDED(hr)) hr = section->get_RootObject(&rootFace);
  if (SUCCEEDED(hr)) hr = rootFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = root->GetUniqueChild(BStr(u"{C4800884-716F-11D1-B47B-000000000000}").Get(), &folderFace);
  if (SUCCEEDED(hr)) hr = folderFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&folder));
  if (SUCCEEDED(hr)) hr = section->CreateObject(cls.Get(), VARIANT_FALSE, &made);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&object));
  if (SUCCEEDED(hr)) hr = object->PutDisplayName(BStr(name.c_str()).Get());
  if (SUCCEEDED(hr)) {
    hr = folder->AddRelation(nullptr, object.Get(), BStr(u"{C4800881-716F-11D1-B47B-000000000000}").Get(),
                             VARIANT_TRUE);
  }
  if (SUCCEEDED(hr)) hr = section->Commit();
  if (FAILED(hr)) std::printf("seed: ");
  return hr;
}

void PrintText(const char* label, const BStr& text) {
  std::printf("%s=%s\n", label, WideToUtf8(text.Get() ? text.Get() : u"").c_str());
}

HRESULT Find(const std::u16string& storeName, const std::u16string& name, const std::u16string& gone) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                        reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                                    nullptr, 2, nullptr);
  }
  if (FAILED(hr)) return hr;
  if (!gone.empty()) {
    BStr id;
    std::printf("gone=0x%08X\n", static_cast<unsigned>(repository->PathToID(BStr(u"\\" + gone).Get(), &id)));
  }
  ComPtr<IDispatch> rootObject, madeObject, found;
  ComPtr<IKSFolder> root, made;
  ComPtr<IKSFSObject> byId;
  BStr madeName, madeId, path, back, foundName;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Root(&rootObject))) std::printf("root: ");
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr) && FAILED(hr = repository->NewFolder(rootObject.Get(), &madeObject))) std::printf("new: ");
  if (SUCCEEDED(hr)) hr = madeObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = made->get_DisplayName(&madeName))) PrintText("made", madeName);
  if (SUCCEEDED(hr)) hr = made->get_ID(&madeId);
  if (SUCCEEDED(hr) && FAILED(hr = repository->IDToPath(madeId.Get(), &path))) std::printf("path: ");
  if (SUCCEEDED(hr)) PrintText("path", path);
  if (SUCCEEDED(hr) && FAILED(hr = repository->PathToID(path.Get(), &back))) std::printf("find: ");
  if (SUCCEEDED(hr)) std::printf("same=%d\n", back.View() == madeId.View() ? 1 : 0);
  if (SUCCEEDED(hr) && FAILED(hr = repository->GetFSObject(madeId.Get(), &found))) std::printf("byid: ");
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&byId));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = byId->get_DisplayName(&foundName))) PrintText("byid", foundName);
  LONG documents = -1, folders = -1;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->GetFolderCount(0, &folders))) std::printf("folders=%ld\n", long(folders));
  byId.Reset();
  found.Reset();
  made.Reset();
  madeObject.Reset();
  root.Reset();
  rootObject.Reset();
  // The root folder made for a new vault is committed before a document is filed in it.
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  if (SUCCEEDED(hr)) hr = SeedDocument(repository.Get(), storeName, name);
  if (SUCCEEDED(hr) && FAILED(hr = repository->ReOpen(VARIANT_FALSE))) std::printf("reopen: ");
  if (SUCCEEDED(hr) && SUCCEEDED(hr = repository->get_DocumentCount(&documents))) {
    std::printf("documents=%ld\n", long(documents));
  }
  BStr seedId, again;
  if (SUCCEEDED(hr) && FAILED(hr = repository->PathToID(BStr(u"\\" + name).Get(), &seedId))) std::printf("seed: ");
  if (SUCCEEDED(hr)) {
    hr = repository->PurgeDocumentWithID(seedId.Get());
    std::printf("purge=0x%08X\n", static_cast<unsigned>(hr));
  }
  if (SUCCEEDED(hr)) {
    std::printf("after=0x%08X\n", static_cast<unsigned>(repository->PathToID(BStr(u"\\" + name).Get(), &again)));
  }
  if (SUCCEEDED(hr) && SUCCEEDED(hr = repository->get_DocumentCount(&documents))) {
    std::printf("documents=%ld\n", long(documents));
  }
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

// A document type named "Drawing" for the documents of the document class, committed in a section of its own; its
// ID text into *id.
HRESULT SeedDocumentType(const std::u16string& storeName, BSTR* id) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  ComPtr<IDispatch> storeFace, opened, metaFace, typeFace, classFace;
  ComPtr<DKSDataStore> store;
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> typeClass, documentClass;
  ComPtr<DKSObject> type, documentClassObject;
  BStr documentClassId;
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSDocumentType").Get(), &typeClass);
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass);
  if (SUCCEEDED(hr)) hr = documentClass->get_ID(&documentClassId);
  if (SUCCEEDED(hr)) hr = section->OpenObject(documentClassId.Get(), &classFace);
  if (SUCCEEDED(hr)) {
    hr = classFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&documentClassObject));
  }
  if (SUCCEEDED(hr)) hr = section->CreateObject(typeClass.Get(), VARIANT_FALSE, &typeFace);
  if (SUCCEEDED(hr)) hr = typeFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&type));
  if (SUCCEEDED(hr)) hr = type->PutDisplayName(BStr(u"Drawing").Get());
  if (SUCCEEDED(hr)) {
    hr = type->AddRelation(nullptr, documentClassObject.Get(), BStr(u"{C4800981-716F-11D1-B47B-000000000000}").Get(),
                           VARIANT_TRUE);
  }
  if (SUCCEEDED(hr)) hr = type->GetIDText(id);
  if (SUCCEEDED(hr)) hr = section->Commit();
  if (FAILED(hr)) std::printf("type: ");
  return hr;
}

HRESULT Documents(const std::u16string& storeName, bool make) {
  BStr typeId;
  HRESULT hr = make ? SeedDocumentType(storeName, &typeId) : S_OK;
  ComPtr<IKSDocumentRepository31> repository;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                          reinterpret_cast<void**>(&repository));
  }
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr,
                                                              nullptr, VARIANT_TRUE, nullptr, 2, nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> rootObject, environmentFace, type;
  ComPtr<IKSFolder> root;
  ComPtr<IKSEDMEnvironment16> environment;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Root(&rootObject))) std::printf("root: ");
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (make) {
    if (SUCCEEDED(hr) && FAILED(hr = repository->get_Environment(&environmentFace))) std::printf("environment: ");
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr) && FAILED(hr = environment->GetDocumentTypeByID(typeId.Get(), &type))) std::printf("bytype: ");
    ComPtr<IKSDocument> document;
    if (SUCCEEDED(hr) && FAILED(hr = root->NewDocument(type.Get(), nullptr, &document))) std::printf("new: ");
    BStr name;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = document->get_DisplayName(&name))) {
      std::printf("document=%s\n", WideToUtf8(name.Get() ? name.Get() : u"").c_str());
    }
    ComPtr<IKSDocumentWorkFlow4> workflow;
    LONG status = -1;
    if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = workflow->get_Status(&status))) std::printf("status=%ld\n", long(status));
  }
  LONG count = -1;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->GetDocumentCount(0, &count))) std::printf("documents=%ld\n", long(count));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->HasChildWithDisplayName(BStr(u"Drawing").Get(), &has))) {
    std::printf("has=%d\n", has ? 1 : 0);
  }
  type.Reset();
  environment.Reset();
  environmentFace.Reset();
  root.Reset();
  rootObject.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

// The rows of a table view the repository handed out (its row-and-column face); -1 and the failure printed when
// they cannot be counted.
LONG RowsOf(IDispatch* view) {
  ComPtr<IKSTableView> rows;
  LONG count = -1;
  HRESULT hr = view ? view->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)) : E_POINTER;
  if (SUCCEEDED(hr)) hr = rows->get_RowCount(&count);
  if (FAILED(hr)) std::printf("rows: 0x%08X\n", static_cast<unsigned>(hr));
  return count;
}

HRESULT OpenStore(const std::u16string& storeName, ComPtr<IKSDocumentRepository31>& repository);

HRESULT RunReport(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenStore(storeName, repository);
  ComPtr<IDispatch> rootObject, environmentFace, made, result;
  ComPtr<IKSFolder> root;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IKSReport> report;
  BStr rootId, reportId;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Root(&rootObject))) std::printf("root: ");
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = root->get_ID(&rootId);
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Environment(&environmentFace))) std::printf("environment: ");
  if (SUCCEEDED(hr)) hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  if (SUCCEEDED(hr) && FAILED(hr = environment->NewReport(BStr(u"Listing").Get(), &made))) std::printf("newreport: ");
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSReport, reinterpret_cast<void**>(&report));
  if (SUCCEEDED(hr)) hr = report->put_SortOn(0x40000000);
  if (SUCCEEDED(hr)) hr = report->get_ID(&reportId);
  VARIANT byId, scope;
  VariantInit(&byId);
  VariantInit(&scope);
  if (SUCCEEDED(hr)) {
    byId.vt = VT_BSTR;
    byId.bstrVal = SysAllocString(reportId.Get());
    scope.vt = VT_ARRAY | VT_BSTR;
    scope.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG first = 0;
    hr = scope.parray ? SafeArrayPutElement(scope.parray, &first, rootId.Get()) : E_OUTOFMEMORY;
  }
  if (SUCCEEDED(hr) && FAILED(hr = repository->ExecuteReport(byId, scope, VARIANT_FALSE, &result))) {
    std::printf("execute: ");
  }
  ComPtr<IKSTableView> rows;
  if (SUCCEEDED(hr)) hr = result->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows));
  LONG count = -1;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = rows->get_RowCount(&count))) std::printf("rows=%ld\n", long(count));
  for (LONG row = 0; SUCCEEDED(hr) && row < count; ++row) {
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(hr = rows->GetValue(row, 0, &value))) {
      std::printf("row=%s\n", value.vt == VT_BSTR ? WideToUtf8(value.bstrVal ? value.bstrVal : u"").c_str() : "?");
    }
    VariantClear(&value);
  }
  rows.Reset();
  result.Reset();
  if (SUCCEEDED(hr)) hr = report->put_SortOn(5);
  if (SUCCEEDED(hr)) {
    std::printf("badsort=0x%08X\n", static_cast<unsigned>(repository->ExecuteReport(byId, scope, VARIANT_FALSE, &result)));
  }
  VariantClear(&byId);
  VariantClear(&scope);
  result.Reset();
  report.Reset();
  made.Reset();
  environment.Reset();
  environmentFace.Reset();
  root.Reset();
  rootObject.Reset();
  if (repository) {
    const HRESULT closed = repository->CloseRepository(VARIANT_FALSE);
    if (SUCCEEDED(hr) && FAILED(hr = closed)) std::printf("close: ");
  }
  return hr;
}

HRESULT Transient(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                                reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr,
                                                              nullptr, VARIANT_TRUE, nullptr, 2, nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> made, other, filterFace, found, result, folderMade;
  ComPtr<IKSSearchQuery> query, second;
  ComPtr<IKSNonPersist> transient;
  ComPtr<IKSPropertyFilter> filter, again;
  BStr id, filterId, againId;
  if (SUCCEEDED(hr) && FAILED(hr = repository->NewSearchQuery(&made))) std::printf("new: ");
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSSearchQuery, reinterpret_cast<void**>(&query));
  if (SUCCEEDED(hr)) hr = query->QueryInterface(IID_IKSNonPersist, reinterpret_cast<void**>(&transient));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = transient->get_ID(&id))) std::printf("idlength=%zu\n", id.View().size());
  if (SUCCEEDED(hr) && SUCCEEDED(hr = repository->NewSearchQuery(&other))) {
    hr = other->QueryInterface(IID_IKSSearchQuery, reinterpret_cast<void**>(&second));
  }
  if (SUCCEEDED(hr) && FAILED(hr = second->NewPropertyFilter(BStr(u"Mine").Get(), &filterFace))) {
    std::printf("filter: ");
  }
  if (SUCCEEDED(hr)) hr = filterFace->QueryInterface(IID_IKSPropertyFilter, reinterpret_cast<void**>(&filter));
  ComPtr<IDispatch> foundFace;
  if (SUCCEEDED(hr) && FAILED(hr = second->GetPropertyFilter(BStr(u"Mine").Get(), &foundFace))) std::printf("get: ");
  if (SUCCEEDED(hr)) hr = foundFace->QueryInterface(IID_IKSPropertyFilter, reinterpret_cast<void**>(&again));
  if (SUCCEEDED(hr)) hr = filter->get_ID(&filterId);
  if (SUCCEEDED(hr)) hr = again->get_ID(&againId);
  if (SUCCEEDED(hr)) std::printf("filter=%s\n", filterId.View() == againId.View() ? "same" : "other");
  LONG documents = -1, none = -1, folders = -1;
  if (SUCCEEDED(hr)) hr = query->put_Wildcard(BStr(u"Draw*").Get());
  if (SUCCEEDED(hr) && FAILED(hr = repository->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &result))) {
    std::printf("execute: ");
  }
  if (SUCCEEDED(hr)) documents = RowsOf(result.Get());
  result.Reset();
  if (SUCCEEDED(hr)) hr = query->put_Wildcard(BStr(u"None*").Get());
  if (SUCCEEDED(hr) && SUCCEEDED(hr = repository->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &result))) {
    none = RowsOf(result.Get());
    std::printf("found=%ld none=%ld\n", long(documents), long(none));
  }
  result.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->NewFolderSearchQuery(&folderMade))) std::printf("newfolders: ");
  if (SUCCEEDED(hr) &&
      SUCCEEDED(hr = repository->ExecuteFolderQuery(folderMade.Get(), nullptr, -1, nullptr, &result))) {
    folders = RowsOf(result.Get());
    std::printf("folders=%ld\n", long(folders));
  }
  result.Reset();
  folderMade.Reset();
  again.Reset();
  foundFace.Reset();
  filter.Reset();
  filterFace.Reset();
  second.Reset();
  other.Reset();
  transient.Reset();
  query.Reset();
  made.Reset();
  if (repository && FAILED(hr)) repository->CloseRepository(VARIANT_FALSE);
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_FALSE))) std::printf("close: ");
  return hr;
}

// The item at position of a live collection, asked for iid; E_UNEXPECTED for an item that is no object.
template <class Face>
HRESULT ItemAt(IKSTableViewCollection* items, LONG position, REFIID iid, ComPtr<Face>& found) {
  VARIANT index, item;
  VariantInit(&item);
  index.vt = VT_I4;
  index.lVal = position;
  HRESULT hr = items->Item(index, &item);
  if (SUCCEEDED(hr) && (item.vt != VT_DISPATCH || !item.pdispVal)) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = item.pdispVal->QueryInterface(iid, reinterpret_cast<void**>(found.ReleaseAndGetAddressOf()));
  VariantClear(&item);
  return hr;
}

// The item of a live collection whose Name (read through iid's face, an IKSWorkflowState or IKSWorkflowTransition)
// is name.
template <class Face>
HRESULT NamedItem(IKSTableViewCollection* items, REFIID iid, const char16_t* name, ComPtr<Face>& found) {
  LONG count = 0;
  HRESULT hr = items->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VARIANT index, item;
    VariantInit(&item);
    index.vt = VT_I4;
    index.lVal = i;
    if (FAILED(hr = items->Item(index, &item))) break;
    ComPtr<Face> face;
    if (item.vt == VT_DISPATCH && item.pdispVal) hr = item.pdispVal->QueryInterface(iid, reinterpret_cast<void**>(&face));
    VariantClear(&item);
    BStr text;
    if (SUCCEEDED(hr) && face && SUCCEEDED(hr = face->get_Name(&text)) && text.View() == name) {
      found = face;
      return S_OK;
    }
  }
  return SUCCEEDED(hr) ? E_INVALIDARG : hr;
}

// The workflow definition "Release" filed in a section of the data store's own, committed: Submit evaluates its
// condition "_FILETYPE equals dwg".
HRESULT SeedConditionalWorkflow(const std::u16string& storeName, BSTR* id) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  ComPtr<IDispatch> storeFace, opened, metaFace, object, typed;
  ComPtr<DKSDataStore> store;
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> definitionClass;
  ComPtr<IKSPropertySet> fileSystemSet;
  ComPtr<IKSPropertySet2> fileSystemSet2;
  ComPtr<DKSPropertyDef2> fileType;
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSWorkflowDef").Get(), &definitionClass);
  if (SUCCEEDED(hr)) hr = metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet").Get(), &fileSystemSet);
  if (SUCCEEDED(hr)) {
    hr = fileSystemSet->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&fileSystemSet2));
  }
  if (SUCCEEDED(hr)) hr = fileSystemSet2->GetPropertyDef(BStr(u"_FILETYPE").Get(), &fileType);
  if (FAILED(hr)) std::printf("schema: ");
  if (SUCCEEDED(hr)) hr = section->CreateObject(definitionClass.Get(), VARIANT_FALSE, &object);
  ComPtr<DKSObject> stored;
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&stored));
  if (SUCCEEDED(hr)) hr = stored->GetTypedObject(&typed);
  ComPtr<IKSWorkflowDef> definition;
  if (SUCCEEDED(hr)) hr = typed->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = definition->put_DisplayName(BStr(u"Release").Get());
  ComPtr<IKSWorkflowState> start, draft, review;
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Start").Get(), 1, &start);
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Draft").Get(), 0, &draft);
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Review").Get(), 0, &review);
  ComPtr<IKSWorkflowTransition> begin, submit;
  if (SUCCEEDED(hr)) hr = definition->NewTransition(BStr(u"Begin").Get(), start.Get(), draft.Get(), &begin);
  if (SUCCEEDED(hr)) hr = definition->NewTransition(BStr(u"Submit").Get(), draft.Get(), review.Get(), &submit);
  if (FAILED(hr)) std::printf("definition: ");
  ComPtr<IKSWorkflowFilter> filter;
  ComPtr<IKSWorkflowCondition> condition;
  if (SUCCEEDED(hr)) hr = submit->put_EvalFilterConditions(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = submit->QueryInterface(IID_IKSWorkflowFilter, reinterpret_cast<void**>(&filter));
  if (SUCCEEDED(hr)) hr = filter->NewCondition(BStr(u"Drawing").Get(), &condition);
  if (SUCCEEDED(hr)) hr = condition->putref_PropertyDef(fileType.Get());
  if (SUCCEEDED(hr)) hr = condition->put_Operator(1);  // equal
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"dwg");
  if (SUCCEEDED(hr)) hr = condition->put_Value(value);
  VariantClear(&value);
  if (SUCCEEDED(hr)) hr = condition->put_Scope(1);
  if (SUCCEEDED(hr)) hr = condition->put_CanBeOverridden(VARIANT_FALSE);
  if (FAILED(hr)) std::printf("condition: ");
  if (SUCCEEDED(hr)) hr = definition->get_ID(id);
  if (SUCCEEDED(hr) && FAILED(hr = section->Commit())) std::printf("commit: ");
  return hr;
}

HRESULT ConditionalTransition(const std::u16string& storeName) {
  BStr typeId, definitionId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (SUCCEEDED(hr)) hr = SeedConditionalWorkflow(storeName, &definitionId);
  ComPtr<IKSDocumentRepository31> repository;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                          reinterpret_cast<void**>(&repository));
  }
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr,
                                                              nullptr, VARIANT_TRUE, nullptr, 2, nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> root, environmentFace, type, definitionFace, made;
  ComPtr<IKSEDMEnvironment16> environment;
  if (SUCCEEDED(hr)) hr = repository->get_Root(&root);
  if (SUCCEEDED(hr)) hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId.Get(), &type);
  if (SUCCEEDED(hr) && FAILED(hr = environment->GetWorkflowDefByID(definitionId.Get(), &definitionFace))) {
    std::printf("definition: ");
  }
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  if (SUCCEEDED(hr) && FAILED(hr = repository->AddNewDocumentEx(root.Get(), type.Get(), definitionFace.Get(), nullptr,
                                                                BStr(u"made").Get(), none, nullptr, &made))) {
    std::printf("new: ");
  }
  ComPtr<IKSWorkflowDef> definition;
  ComPtr<IKSTableViewCollection> transitions;
  ComPtr<IKSWorkflowTransition> submit;
  ComPtr<IKSDocumentConfigurableWorkflow2> workflow;
  ComPtr<IKSFSObject> file;
  if (SUCCEEDED(hr)) hr = definitionFace->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = definition->get_Transitions(&transitions);
  if (SUCCEEDED(hr)) hr = NamedItem(transitions.Get(), IID_IKSWorkflowTransition, u"Submit", submit);
  if (SUCCEEDED(hr)) {
    hr = made->QueryInterface(IID_IKSDocumentConfigurableWorkflow2, reinterpret_cast<void**>(&workflow));
  }
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&file));
  ComPtr<IDispatch> offered;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = workflow->GetAvailableTransitions(nullptr, &offered))) {
    ComPtr<IKSTableViewCollectionBase> list;
    LONG count = -1;
    hr = offered->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&list));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = list->get_Count(&count))) std::printf("offered=%ld\n", long(count));
  }
  if (FAILED(hr)) return hr;
  std::printf("refused=0x%08X\n",
              static_cast<unsigned>(workflow->ExecuteTransition(submit.Get(), BStr(u"early").Get(), &none, &none)));
  if (FAILED(hr = file->put_FileType(BStr(u"dwg").Get()))) std::printf("filetype: ");
  if (SUCCEEDED(hr)) {
    std::printf("submitted=0x%08X\n",
                static_cast<unsigned>(workflow->ExecuteTransition(submit.Get(), BStr(u"a drawing").Get(), &none, &none)));
  }
  ComPtr<IDispatch> reached;
  ComPtr<IKSWorkflowState> state;
  BStr name;
  if (SUCCEEDED(hr)) hr = workflow->get_CurrentState(&reached);
  if (SUCCEEDED(hr)) hr = reached->QueryInterface(IID_IKSWorkflowState, reinterpret_cast<void**>(&state));
  if (SUCCEEDED(hr) && SUCCEEDED(hr = state->get_Name(&name))) {
    std::printf("state=%s\n", WideToUtf8(name.Get() ? name.Get() : u"").c_str());
  }
  state.Reset();
  reached.Reset();
  offered.Reset();
  workflow.Reset();
  file.Reset();
  submit.Reset();
  transitions.Reset();
  definition.Reset();
  made.Reset();
  definitionFace.Reset();
  type.Reset();
  environment.Reset();
  environmentFace.Reset();
  root.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

// The names of a persons VARIANT joined with ",".
std::string PersonsText(const VARIANT& persons) {
  if (persons.vt == VT_BSTR) return WideToUtf8(persons.bstrVal ? persons.bstrVal : u"");
  std::string text;
  if (persons.vt != (VT_ARRAY | VT_BSTR) || !persons.parray) return text;
  LONG upper = -1;
  SafeArrayGetUBound(persons.parray, 1, &upper);
  for (LONG i = 0; i <= upper; ++i) {
    BSTR name = nullptr;
    SafeArrayGetElement(persons.parray, &i, &name);
    text += (i ? "," : "") + WideToUtf8(name ? name : u"");
    SysFreeString(name);
  }
  return text;
}

// Prints the project's status and managers.
HRESULT PrintProject(IICProjectWorkflow4* project) {
  LONG status = -1;
  HRESULT hr = project->get_Status(&status);
  if (SUCCEEDED(hr)) std::printf("status=%ld\n", long(status));
  VARIANT managers;
  VariantInit(&managers);
  if (SUCCEEDED(hr) && SUCCEEDED(hr = project->get_Managers(&managers))) {
    std::printf("managers=%s\n", PersonsText(managers).c_str());
  }
  VariantClear(&managers);
  return hr;
}

HRESULT OpenStore(const std::u16string& storeName, ComPtr<IKSDocumentRepository31>& repository) {
  // The object layer's interfaces (its table views among them) cross with its module, which the first of them
  // that the registration names loads: the server's own interface is that one here.
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  if (FAILED(hr)) {
    std::printf("server: ");
    return hr;
  }
  hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                                reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) {
    std::printf("activation: ");
    return hr;
  }
  hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_TRUE,
                                  nullptr, 2, nullptr);
  if (FAILED(hr)) std::printf("open: ");
  return hr;
}

// The query of an interlock's kind (IKSFolderSearchQuery over folders, IKSDocumentFilterEx over documents) asked of
// any face of it: sets the logical OR when set is true, else reads it into *value.
HRESULT InterlockLogicalOr(IUnknown* interlock, bool overDocuments, bool set, VARIANT_BOOL* value) {
  if (overDocuments) {
    ComPtr<IKSDocumentFilterEx> query;
    HRESULT hr = interlock->QueryInterface(IID_IKSDocumentFilterEx, reinterpret_cast<void**>(&query));
    if (FAILED(hr)) return hr;
    return set ? query->put_LogicalOr(*value) : query->get_LogicalOr(value);
  }
  ComPtr<IKSFolderSearchQuery> query;
  HRESULT hr = interlock->QueryInterface(IID_IKSFolderSearchQuery, reinterpret_cast<void**>(&query));
  if (FAILED(hr)) return hr;
  return set ? query->put_LogicalOr(*value) : query->get_LogicalOr(value);
}

HRESULT ProjectInterlocks(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenStore(storeName, repository);
  ComPtr<IDispatch> environmentFace, definitionFace;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IICProjectDefinition> gate;
  if (SUCCEEDED(hr)) hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->NewICProjectDefinition(BStr(u"Gate").Get(), &definitionFace);
  if (SUCCEEDED(hr)) hr = definitionFace->QueryInterface(IID_IICProjectDefinition, reinterpret_cast<void**>(&gate));
  const struct {
    LONG kind;
    const char16_t* name;
  } kinds[] = {{0, u"Permits"}, {1, u"Drawings"}};
  for (const auto& k : kinds) {
    ComPtr<IKSWorkflowInterlock> interlock;
    if (SUCCEEDED(hr)) hr = gate->AddWorkflowInterlock(k.kind, BStr(k.name).Get(), &interlock);
    if (FAILED(hr)) break;
    VARIANT_BOOL on = VARIANT_TRUE;
    std::printf("%s=0x%08X\n", WideToUtf8(k.name).c_str(),
                static_cast<unsigned>(InterlockLogicalOr(interlock.Get(), k.kind == 1, true, &on)));
  }
  ComPtr<IKSTableViewCollection> interlocks;
  if (SUCCEEDED(hr)) hr = gate->get_WorkflowInterlocks(&interlocks);
  for (const auto& k : kinds) {
    VariantValue name(k.name), item;
    if (SUCCEEDED(hr)) hr = interlocks->Item(name.Get(), item.Ptr());
    if (SUCCEEDED(hr) && (item.Type() != VT_DISPATCH || !item.Get().pdispVal)) hr = E_UNEXPECTED;
    if (FAILED(hr)) break;
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT asked = InterlockLogicalOr(item.Get().pdispVal, k.kind == 1, false, &value);
    std::printf("%sitem=0x%08X or=%d\n", WideToUtf8(k.name).c_str(), static_cast<unsigned>(asked), value ? 1 : 0);
  }
  interlocks.Reset();
  gate.Reset();
  definitionFace.Reset();
  environment.Reset();
  environmentFace.Reset();
  if (repository) {
    const HRESULT closed = repository->CloseRepository(VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = closed;
  }
  return hr;
}

HRESULT ProjectWorkflow(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenStore(storeName, repository);
  ComPtr<IDispatch> rootObject, environmentFace, definitionFace;
  ComPtr<IKSFolder> root, bridge;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IICProjectDefinition> job;
  ComPtr<IICProjectWorkflowDef> workflow;
  ComPtr<IICProjectWorkflowState> start, plan, done;
  ComPtr<IICProjectWorkflowTransition> begin, finish;
  if (SUCCEEDED(hr)) hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr) && FAILED(hr = environment->NewICProjectDefinition(BStr(u"Job").Get(), &definitionFace))) {
    std::printf("definition: ");
  }
  if (SUCCEEDED(hr)) hr = definitionFace->QueryInterface(IID_IICProjectDefinition, reinterpret_cast<void**>(&job));
  if (SUCCEEDED(hr)) hr = job->put_AllowTopLevel(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = job->get_WorkflowDef(&workflow);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"Start").Get(), 1, &start);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"Plan").Get(), 0, &plan);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"Done").Get(), 2, &done);
  if (SUCCEEDED(hr)) hr = workflow->NewTransition(BStr(u"Begin").Get(), start.Get(), plan.Get(), &begin);
  if (SUCCEEDED(hr)) hr = workflow->NewTransition(BStr(u"Finish").Get(), plan.Get(), done.Get(), &finish);
  if (FAILED(hr)) std::printf("workflow: ");
  if (SUCCEEDED(hr) && FAILED(hr = root->NewProjectFolder(definitionFace.Get(), BStr(u"Bridge").Get(), &bridge))) {
    std::printf("folder: ");
  }
  BStr id;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = bridge->get_ID(&id))) {
    std::printf("folder=%s\n", WideToUtf8(id.Get() ? id.Get() : u"").c_str());
  }
  ComPtr<IICProjectWorkflow4> project;
  ComPtr<IICProjectWorkflowTransition2> beginStep;
  if (SUCCEEDED(hr) &&
      FAILED(hr = bridge->QueryInterface(IID_IICProjectWorkflow4, reinterpret_cast<void**>(&project)))) {
    std::printf("part: ");
  }
  if (SUCCEEDED(hr) && FAILED(hr = begin->QueryInterface(IID_IICProjectWorkflowTransition2,
                                                         reinterpret_cast<void**>(&beginStep)))) {
    std::printf("transition: ");
  }
  ComPtr<IDispatch> offered;
  if (SUCCEEDED(hr) && FAILED(hr = project->GetAvailableTransitions(&offered))) std::printf("offered: ");
  if (SUCCEEDED(hr)) {
    ComPtr<IKSTableViewCollectionBase> list;
    LONG count = -1;
    hr = offered->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&list));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = list->get_Count(&count))) std::printf("offered=%ld\n", long(count));
  }
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  if (FAILED(hr)) return hr;
  std::printf("begun=0x%08X\n", static_cast<unsigned>(project->ExecuteTransition(beginStep.Get(),
                                                                                  BStr(u"begun").Get(), none)));
  std::printf("again=0x%08X\n", static_cast<unsigned>(project->ExecuteTransition(beginStep.Get(),
                                                                                  BStr(u"again").Get(), none)));
  ComPtr<IICProjectWorkflowState> state;
  BStr name;
  if (SUCCEEDED(hr = project->get_CurrentState(&state)) && SUCCEEDED(hr = state->get_Name(&name))) {
    std::printf("state=%s\n", WideToUtf8(name.Get() ? name.Get() : u"").c_str());
  }
  if (SUCCEEDED(hr)) hr = PrintProject(project.Get());
  state.Reset();
  offered.Reset();
  beginStep.Reset();
  project.Reset();
  begin.Reset();
  finish.Reset();
  start.Reset();
  plan.Reset();
  done.Reset();
  workflow.Reset();
  job.Reset();
  bridge.Reset();
  definitionFace.Reset();
  environment.Reset();
  environmentFace.Reset();
  root.Reset();
  rootObject.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

HRESULT ProjectStep(const std::u16string& storeName, const std::u16string& folderId) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenStore(storeName, repository);
  ComPtr<IDispatch> found;
  ComPtr<IICProjectWorkflow4> project;
  ComPtr<IICProjectWorkflowState> state;
  ComPtr<IDispatch> leaving;
  ComPtr<IKSTableViewCollectionBase> transitions;
  if (SUCCEEDED(hr) && FAILED(hr = repository->GetFSObject(BStr(folderId.c_str()).Get(), &found))) {
    std::printf("byid: ");
  }
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_IICProjectWorkflow4, reinterpret_cast<void**>(&project));
  if (SUCCEEDED(hr)) hr = project->get_CurrentState(&state);
  if (SUCCEEDED(hr)) hr = state->get_Transitions(0, &leaving);
  if (SUCCEEDED(hr)) {
    hr = leaving->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&transitions));
  }
  ComPtr<IICProjectWorkflowTransition2> finish;
  if (SUCCEEDED(hr)) {
    VARIANT index, item;
    index.vt = VT_I4;
    index.lVal = 0;
    VariantInit(&item);
    hr = transitions->Item(index, &item);
    if (SUCCEEDED(hr) && (item.vt != VT_DISPATCH || !item.pdispVal)) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
      hr = item.pdispVal->QueryInterface(IID_IICProjectWorkflowTransition2, reinterpret_cast<void**>(&finish));
    }
    VariantClear(&item);
  }
  if (FAILED(hr)) {
    std::printf("project: ");
    return hr;
  }
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  const HRESULT stepped = project->ExecuteTransition(finish.Get(), BStr(u"finished").Get(), none);
  std::printf("finish=0x%08X\n", static_cast<unsigned>(stepped));
  hr = PrintProject(project.Get());
  finish.Reset();
  transitions.Reset();
  leaving.Reset();
  state.Reset();
  project.Reset();
  found.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return FAILED(hr) ? hr : stepped;
}

// ---- A document through a workflow of four states, in a project folder, as two accounts

// The workflow definition "Flow" filed in a section of the data store's own, committed: Start -> Draft (Begin),
// Draft -> Review (Submit, whose condition asks for the file type "dwg" and which assigns the file type "pdf"),
// Review -> Done (Approve, locked by the project interlock "Permits").
HRESULT SeedFlowWorkflow(const std::u16string& storeName, BSTR* id) {
  ComPtr<IKSWorkflowDef> definition;
  ComPtr<DKSSection> section;
  ComPtr<DKSPropertyDef2> fileType;
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  ComPtr<IDispatch> storeFace, opened, metaFace, object, typed;
  ComPtr<DKSDataStore> store;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> definitionClass;
  ComPtr<IKSPropertySet> fileSystemSet;
  ComPtr<IKSPropertySet2> fileSystemSet2;
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSWorkflowDef").Get(), &definitionClass);
  if (SUCCEEDED(hr)) hr = metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet").Get(), &fileSystemSet);
  if (SUCCEEDED(hr)) {
    hr = fileSystemSet->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&fileSystemSet2));
  }
  if (SUCCEEDED(hr)) hr = fileSystemSet2->GetPropertyDef(BStr(u"_FILETYPE").Get(), &fileType);
  if (FAILED(hr)) std::printf("schema: ");
  if (SUCCEEDED(hr)) hr = section->CreateObject(definitionClass.Get(), VARIANT_FALSE, &object);
  ComPtr<DKSObject> stored;
  if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&stored));
  if (SUCCEEDED(hr)) hr = stored->GetTypedObject(&typed);
  if (SUCCEEDED(hr)) hr = typed->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = definition->put_DisplayName(BStr(u"Flow").Get());
  ComPtr<IKSWorkflowState> start, draft, review, done;
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Start").Get(), 1, &start);
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Draft").Get(), 0, &draft);
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Review").Get(), 0, &review);
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"Done").Get(), 2, &done);
  ComPtr<IKSWorkflowTransition> begin, submit, approve;
  if (SUCCEEDED(hr)) hr = definition->NewTransition(BStr(u"Begin").Get(), start.Get(), draft.Get(), &begin);
  if (SUCCEEDED(hr)) hr = definition->NewTransition(BStr(u"Submit").Get(), draft.Get(), review.Get(), &submit);
  if (SUCCEEDED(hr)) hr = definition->NewTransition(BStr(u"Approve").Get(), review.Get(), done.Get(), &approve);
  if (FAILED(hr)) std::printf("definition: ");
  ComPtr<IKSWorkflowFilter> filter;
  ComPtr<IKSWorkflowCondition> condition;
  if (SUCCEEDED(hr)) hr = submit->put_EvalFilterConditions(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = submit->QueryInterface(IID_IKSWorkflowFilter, reinterpret_cast<void**>(&filter));
  if (SUCCEEDED(hr)) hr = filter->NewCondition(BStr(u"Drawing").Get(), &condition);
  if (SUCCEEDED(hr)) hr = condition->putref_PropertyDef(fileType.Get());
  if (SUCCEEDED(hr)) hr = condition->put_Operator(1);  // equal
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"dwg");
  if (SUCCEEDED(hr)) hr = condition->put_Value(value);
  VariantClear(&value);
  if (SUCCEEDED(hr)) hr = condition->put_Scope(1);
  if (SUCCEEDED(hr)) hr = condition->put_CanBeOverridden(VARIANT_FALSE);
  if (FAILED(hr)) std::printf("condition: ");
  ComPtr<IICWorkflowInterlockFilter> interlocks;
  ComPtr<IICWorkflowInterlockCondition> locked;
  ComPtr<IICWorkflowPropAssignments> assignments;
  ComPtr<IICPropertyAssignment> assignment;
  if (SUCCEEDED(hr)) {
    hr = approve->QueryInterface(IID_IICWorkflowInterlockFilter, reinterpret_cast<void**>(&interlocks));
  }
  if (SUCCEEDED(hr)) hr = interlocks->NewCondition(BStr(u"Permits").Get(), 0, VARIANT_FALSE, -1, &locked);
  if (FAILED(hr)) std::printf("interlock: ");
  if (SUCCEEDED(hr)) {
    hr = submit->QueryInterface(IID_IICWorkflowPropAssignments, reinterpret_cast<void**>(&assignments));
  }
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"pdf");
  if (SUCCEEDED(hr)) hr = assignments->NewAssignment(fileType.Get(), &value, nullptr, &assignment);
  VariantClear(&value);
  if (FAILED(hr)) std::printf("assignment: ");
  if (SUCCEEDED(hr)) hr = definition->get_ID(id);
  if (SUCCEEDED(hr) && FAILED(hr = section->Commit())) std::printf("commit: ");
  return hr;
}

// "<label>=<state>|<log lines>|<file type>" of the document.
HRESULT PrintFlow(IDispatch* document, const char* label) {
  ComPtr<IKSDocumentConfigurableWorkflow2> workflow;
  ComPtr<IKSDocumentWorkFlow4> fixed;
  ComPtr<IKSFSObject> file;
  HRESULT hr = document->QueryInterface(IID_IKSDocumentConfigurableWorkflow2, reinterpret_cast<void**>(&workflow));
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&fixed));
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&file));
  if (FAILED(hr)) return hr;
  std::string state = "-";
  ComPtr<IDispatch> current;
  ComPtr<IKSWorkflowState> typed;
  BStr name, log, fileType;
  if (SUCCEEDED(workflow->get_CurrentState(&current)) && current &&
      SUCCEEDED(current->QueryInterface(IID_IKSWorkflowState, reinterpret_cast<void**>(&typed))) &&
      SUCCEEDED(typed->get_Name(&name))) {
    state = WideToUtf8(name.Get() ? name.Get() : u"");
  }
  if (FAILED(hr = fixed->get_Log(&log)) || FAILED(hr = file->get_FileType(&fileType))) return hr;
  const std::string text = WideToUtf8(log.Get() ? log.Get() : u"");
  size_t lines = text.empty() ? 0 : 1;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  std::printf("%s=%s|%zu|%s\n", label, state.c_str(), lines, WideToUtf8(fileType.Get() ? fileType.Get() : u"").c_str());
  return S_OK;
}

HRESULT PrintLog(IDispatch* document) {
  ComPtr<IKSDocumentWorkFlow4> fixed;
  HRESULT hr = document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&fixed));
  BStr log;
  if (SUCCEEDED(hr)) hr = fixed->get_Log(&log);
  if (FAILED(hr)) return hr;
  std::string text = WideToUtf8(log.Get() ? log.Get() : u"");
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.replace(at, 2, "\nlog=");
  std::printf("log=%s\n", text.c_str());
  return S_OK;
}

// The transition named name of the definition.
HRESULT FlowTransition(IDispatch* definitionFace, const char16_t* name, ComPtr<IKSWorkflowTransition>& found) {
  ComPtr<IKSWorkflowDef> definition;
  ComPtr<IKSTableViewCollection> transitions;
  HRESULT hr = definitionFace->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = definition->get_Transitions(&transitions);
  if (SUCCEEDED(hr)) hr = NamedItem(transitions.Get(), IID_IKSWorkflowTransition, name, found);
  return hr;
}

// The project definition "Job" (Start -> Plan by Begin -> Done by Finish) with the project interlock "Permits"
// that no sub-project may pass and the document interlock "Drawings" that holds Finish until the project has a
// document, the project folder "Bridge" of it in the root folder with a sub-project "Phase"; Bridge's project
// workflow begun.
HRESULT FlowProject(IKSDocumentRepository31* repository, IKSEDMEnvironment16* environment,
                    ComPtr<IICProjectDefinition>& job, ComPtr<IKSFolder>& bridge,
                    ComPtr<IICProjectWorkflowTransition>& finish) {
  ComPtr<IDispatch> rootObject, definitionFace;
  ComPtr<IKSFolder> root, phase;
  ComPtr<IICProjectWorkflowDef> workflow;
  ComPtr<IICProjectWorkflowState> start, plan, done;
  ComPtr<IICProjectWorkflowTransition> begin;
  ComPtr<IKSWorkflowInterlock> interlock, drawings;
  ComPtr<IICWorkflowInterlockFilter> finishLocks;
  ComPtr<IICWorkflowInterlockCondition> needsDrawings;
  HRESULT hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = environment->NewICProjectDefinition(BStr(u"Job").Get(), &definitionFace);
  if (SUCCEEDED(hr)) hr = definitionFace->QueryInterface(IID_IICProjectDefinition, reinterpret_cast<void**>(&job));
  if (SUCCEEDED(hr)) hr = job->put_AllowTopLevel(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = job->get_WorkflowDef(&workflow);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"Start").Get(), 1, &start);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"Plan").Get(), 0, &plan);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"Done").Get(), 2, &done);
  if (SUCCEEDED(hr)) hr = workflow->NewTransition(BStr(u"Begin").Get(), start.Get(), plan.Get(), &begin);
  if (SUCCEEDED(hr)) hr = workflow->NewTransition(BStr(u"Finish").Get(), plan.Get(), done.Get(), &finish);
  if (SUCCEEDED(hr)) hr = job->AddWorkflowInterlock(0, BStr(u"Permits").Get(), &interlock);
  if (SUCCEEDED(hr)) hr = interlock->SetSourceAndScope(1, 3);  // no sub-project may pass
  if (SUCCEEDED(hr)) hr = job->AddWorkflowInterlock(1, BStr(u"Drawings").Get(), &drawings);
  if (SUCCEEDED(hr)) hr = drawings->SetSourceAndScope(2, 2);  // some document of the project
  if (SUCCEEDED(hr)) {
    hr = finish->QueryInterface(IID_IICWorkflowInterlockFilter, reinterpret_cast<void**>(&finishLocks));
  }
  // Looked up at the project folder itself (location 1; 0 would be the project above it, and Bridge has none).
  // Without a document of the project the condition takes its default result: held.
  if (SUCCEEDED(hr)) hr = finishLocks->NewCondition(BStr(u"Drawings").Get(), 1, VARIANT_FALSE, -1, &needsDrawings);
  if (FAILED(hr)) {
    std::printf("project definition: ");
    return hr;
  }
  if (SUCCEEDED(hr)) hr = root->NewProjectFolder(definitionFace.Get(), BStr(u"Bridge").Get(), &bridge);
  if (SUCCEEDED(hr)) hr = bridge->NewProjectFolder(definitionFace.Get(), BStr(u"Phase").Get(), &phase);
  if (FAILED(hr)) {
    std::printf("project folders: ");
    return hr;
  }
  ComPtr<IICProjectWorkflow4> project;
  ComPtr<IICProjectWorkflowTransition2> beginStep;
  if (SUCCEEDED(hr)) hr = bridge->QueryInterface(IID_IICProjectWorkflow4, reinterpret_cast<void**>(&project));
  if (SUCCEEDED(hr)) {
    hr = begin->QueryInterface(IID_IICProjectWorkflowTransition2, reinterpret_cast<void**>(&beginStep));
  }
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  if (SUCCEEDED(hr)) hr = project->ExecuteTransition(beginStep.Get(), BStr(u"begun").Get(), none);
  std::printf("project=0x%08X\n", static_cast<unsigned>(hr));
  return hr;
}

// The project interlock "Permits" of job now asks every sub-project to pass.
HRESULT OpenInterlock(IICProjectDefinition* job) {
  ComPtr<IKSTableViewCollection> interlocks;
  HRESULT hr = job->get_WorkflowInterlocks(&interlocks);
  VARIANT name, item;
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"Permits");
  VariantInit(&item);
  if (SUCCEEDED(hr)) hr = interlocks->Item(name, &item);
  VariantClear(&name);
  ComPtr<IKSWorkflowInterlock> interlock;
  if (SUCCEEDED(hr) && (item.vt != VT_DISPATCH || !item.pdispVal)) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) {
    hr = item.pdispVal->QueryInterface(IID_IKSWorkflowInterlock, reinterpret_cast<void**>(&interlock));
  }
  VariantClear(&item);
  if (SUCCEEDED(hr)) hr = interlock->SetSourceAndScope(1, 1);
  return hr;
}

HRESULT Flow(const std::u16string& storeName) {
  BStr typeId, definitionId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (SUCCEEDED(hr)) hr = SeedFlowWorkflow(storeName, &definitionId);
  if (FAILED(hr)) return hr;
  std::printf("definition=%s\n", WideToUtf8(definitionId.Get()).c_str());
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = OpenStore(storeName, repository))) return hr;
  ComPtr<IDispatch> environmentFace, type, definitionFace, made;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IICProjectDefinition> job;
  ComPtr<IKSFolder> bridge;
  ComPtr<IICProjectWorkflowTransition> finish;
  if (SUCCEEDED(hr)) hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId.Get(), &type);
  if (SUCCEEDED(hr)) hr = environment->GetWorkflowDefByID(definitionId.Get(), &definitionFace);
  if (FAILED(hr)) std::printf("environment: ");
  if (SUCCEEDED(hr)) hr = FlowProject(repository.Get(), environment.Get(), job, bridge, finish);
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IICProjectWorkflow4> project;
  ComPtr<IICProjectWorkflowTransition2> finishStep;
  if (SUCCEEDED(hr)) hr = bridge->QueryInterface(IID_IICProjectWorkflow4, reinterpret_cast<void**>(&project));
  if (SUCCEEDED(hr)) {
    hr = finish->QueryInterface(IID_IICProjectWorkflowTransition2, reinterpret_cast<void**>(&finishStep));
  }
  if (FAILED(hr)) return hr;
  // The project has no document yet: its document interlock holds it in Plan.
  std::printf("projectheld=0x%08X\n",
              static_cast<unsigned>(project->ExecuteTransition(finishStep.Get(), BStr(u"early").Get(), none)));
  PrintProject(project.Get());
  if (SUCCEEDED(hr) && FAILED(hr = repository->AddNewDocumentEx(bridge.Get(), type.Get(), definitionFace.Get(), nullptr,
                                                                BStr(u"made").Get(), none, nullptr, &made))) {
    std::printf("new: ");
  }
  ComPtr<IKSWorkflowTransition> submit, approve;
  ComPtr<IKSDocumentConfigurableWorkflow2> workflow;
  ComPtr<IKSFSObject> file;
  if (SUCCEEDED(hr)) hr = FlowTransition(definitionFace.Get(), u"Submit", submit);
  if (SUCCEEDED(hr)) hr = FlowTransition(definitionFace.Get(), u"Approve", approve);
  if (SUCCEEDED(hr)) {
    hr = made->QueryInterface(IID_IKSDocumentConfigurableWorkflow2, reinterpret_cast<void**>(&workflow));
  }
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) hr = PrintFlow(made.Get(), "made");
  if (FAILED(hr)) return hr;
  // Submit's condition refuses the document until it is a drawing; the refusal changes nothing.
  std::printf("refused=0x%08X\n",
              static_cast<unsigned>(workflow->ExecuteTransition(submit.Get(), BStr(u"early").Get(), &none, &none)));
  PrintFlow(made.Get(), "unchanged");
  if (FAILED(hr = file->put_FileType(BStr(u"dwg").Get()))) std::printf("filetype: ");
  if (SUCCEEDED(hr)) {
    std::printf("submitted=0x%08X\n", static_cast<unsigned>(workflow->ExecuteTransition(
                                          submit.Get(), BStr(u"a drawing").Get(), &none, &none)));
    PrintFlow(made.Get(), "review");
    // The project's interlock holds Approve while a sub-project stands in its way; nothing of the try stays.
    std::printf("held=0x%08X\n", static_cast<unsigned>(workflow->ExecuteTransition(
                                     approve.Get(), BStr(u"too soon").Get(), &none, &none)));
    PrintFlow(made.Get(), "held");
  }
  if (SUCCEEDED(hr) && FAILED(hr = OpenInterlock(job.Get()))) std::printf("interlock: ");
  if (SUCCEEDED(hr)) {
    std::printf("approved=0x%08X\n", static_cast<unsigned>(workflow->ExecuteTransition(
                                         approve.Get(), BStr(u"fine").Get(), &none, &none)));
    PrintFlow(made.Get(), "approved");
    PrintLog(made.Get());
    // With its document, the project finishes.
    std::printf("projectdone=0x%08X\n",
                static_cast<unsigned>(project->ExecuteTransition(finishStep.Get(), BStr(u"done").Get(), none)));
    PrintProject(project.Get());
  }
  BStr id;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = file->get_ID(&id))) std::printf("document=%s\n", WideToUtf8(id.Get()).c_str());
  file.Reset();
  workflow.Reset();
  submit.Reset();
  approve.Reset();
  made.Reset();
  finishStep.Reset();
  project.Reset();
  finish.Reset();
  bridge.Reset();
  job.Reset();
  definitionFace.Reset();
  type.Reset();
  environment.Reset();
  environmentFace.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  if (FAILED(hr)) repository->CloseRepository(VARIANT_FALSE);
  return hr;
}

// The document of docId executes the transition named name of the definition of definitionId ("step=0x<HRESULT>"),
// then "after=<state>|<log lines>|<file type>"; closes with commit. The result is the transition's.
HRESULT FlowStep(const std::u16string& storeName, const std::u16string& docId, const std::u16string& definitionId,
                 const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenStore(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> environmentFace, definitionFace, found;
  ComPtr<IKSEDMEnvironment16> environment;
  if (SUCCEEDED(hr)) hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->GetWorkflowDefByID(BStr(definitionId.c_str()).Get(), &definitionFace);
  if (SUCCEEDED(hr) && FAILED(hr = repository->GetFSObject(BStr(docId.c_str()).Get(), &found))) std::printf("byid: ");
  ComPtr<IKSWorkflowTransition> begin;
  ComPtr<IKSDocumentConfigurableWorkflow2> workflow;
  if (SUCCEEDED(hr)) hr = FlowTransition(definitionFace.Get(), name.c_str(), begin);
  if (SUCCEEDED(hr)) {
    hr = found->QueryInterface(IID_IKSDocumentConfigurableWorkflow2, reinterpret_cast<void**>(&workflow));
  }
  if (FAILED(hr)) {
    std::printf("document: ");
    return hr;
  }
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  const HRESULT stepped = workflow->ExecuteTransition(begin.Get(), BStr(u"again").Get(), &none, &none);
  std::printf("step=0x%08X\n", static_cast<unsigned>(stepped));
  // A refusal's description, which names a missing privilege, printed after the document's state.
  BStr why;
  ComPtr<IErrorInfo> info;
  if (FAILED(stepped) && GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&why);
  hr = PrintFlow(found.Get(), "after");
  if (FAILED(stepped)) std::printf("why=%s\n", WideToUtf8(why.Get() ? why.Get() : u"").c_str());
  workflow.Reset();
  begin.Reset();
  found.Reset();
  definitionFace.Reset();
  environment.Reset();
  environmentFace.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return FAILED(hr) ? hr : stepped;
}

HRESULT FolderCopy(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) std::printf("activation: ");
  if (SUCCEEDED(hr) && FAILED(hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr,
                                                              nullptr, VARIANT_FALSE, nullptr, 2, nullptr))) {
    std::printf("open: ");
  }
  ComPtr<IDispatch> rootObject;
  ComPtr<IKSFolder> root, plans, copy;
  if (SUCCEEDED(hr) && FAILED(hr = repository->get_Root(&rootObject))) std::printf("root: ");
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr) && FAILED(hr = root->NewFolderWithName(BStr(u"Plans").Get(), &plans))) std::printf("new: ");
  if (SUCCEEDED(hr) && FAILED(hr = plans->MakeCopy(root.Get(), nullptr, VARIANT_TRUE, VARIANT_FALSE, &copy))) {
    std::printf("copy: ");
  }
  BStr copyName, copyId;
  if (SUCCEEDED(hr)) hr = copy->get_DisplayName(&copyName);
  if (SUCCEEDED(hr)) hr = copy->get_ID(&copyId);
  if (SUCCEEDED(hr)) std::printf("copy=%s\n", WideToUtf8(copyName.Get() ? copyName.Get() : u"").c_str());
  if (SUCCEEDED(hr) && FAILED(hr = root->DeleteFSObjectWithID(copyId.Get()))) std::printf("delete: ");
  VARIANT_BOOL kept = VARIANT_TRUE;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->HasChildWithDisplayName(copyName.Get(), &kept))) {
    std::printf("kept=%d\n", kept ? 1 : 0);
  }
  if (SUCCEEDED(hr)) std::printf("purge=0x%08X\n", static_cast<unsigned>(root->PurgeFSObject(copy.Get(), nullptr)));
  LONG count = -1;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = root->GetFolderCount(0, &count))) std::printf("folders=%ld\n", long(count));
  copy.Reset();
  plans.Reset();
  root.Reset();
  rootObject.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

// ---- A folder's type change and undeletion, one step per run (objops)

// make: a folder "Site Office" in the root folder converted to a new folder type "Site" (prints its ID); delete:
// the folder of that ID leaves the root folder; restore: it is undeleted there; check: whether the root folder holds
// it and the type it has. Each run commits its work.
HRESULT FolderSteps(const std::u16string& storeName, const std::string& step, const std::u16string& id) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenStore(storeName, repository);
  ComPtr<IDispatch> rootObject;
  ComPtr<IKSFolder> root;
  if (SUCCEEDED(hr)) hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr) && step == "make") {
    ComPtr<IDispatch> environmentFace, type, made;
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSFolder> folder;
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->NewFolderType(BStr(u"Site").Get(), &type);
    if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(u"Site Office").Get(), &folder);
    if (SUCCEEDED(hr)) {
      std::printf("convert=");
      Said(hr = folder->ConvertToConfigurableFolder(type.Get(), &made));
    }
    if (SUCCEEDED(hr)) {
      BStr folderId;
      if (SUCCEEDED(hr = folder->get_ID(&folderId))) {
        std::printf("id=%s\n", WideToUtf8(folderId.Get() ? folderId.Get() : u"").c_str());
      }
    }
  } else if (SUCCEEDED(hr) && step == "delete") {
    std::printf("delete=");
    Said(hr = root->DeleteFSObjectWithID(BStr(id.c_str()).Get()));
  } else if (SUCCEEDED(hr) && step == "restore") {
    std::printf("restore=");
    Said(hr = root->UnDeleteFSObject(BStr(id.c_str()).Get()));
  } else if (SUCCEEDED(hr)) {
    VARIANT_BOOL has = VARIANT_FALSE;
    if (SUCCEEDED(hr = root->HasChildWithDisplayName(BStr(u"Site Office").Get(), &has))) {
      std::printf("has=%d\n", has ? 1 : 0);
    }
    ComPtr<IKSFSObject> found;
    BStr typeName;
    if (SUCCEEDED(hr) && has && SUCCEEDED(hr = root->get_FSObjectWithDisplayName(3, BStr(u"Site Office").Get(), &found))) {
      ComPtr<IKSFolder> folder;
      if (SUCCEEDED(hr = found->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&folder)))) {
        hr = folder->get_FolderTypeName(&typeName);
      }
      if (SUCCEEDED(hr)) std::printf("type=%s\n", WideToUtf8(typeName.Get() ? typeName.Get() : u"").c_str());
    }
  }
  root.Reset();
  rootObject.Reset();
  if (SUCCEEDED(hr) && FAILED(hr = repository->CloseRepository(VARIANT_TRUE))) std::printf("close: ");
  return hr;
}

// ---- The life of a document, step by step through the server (doclife)

// A step's result: "<label>=0x<HRESULT>" with the error's description when it failed.
HRESULT LifeStep(const char* label, HRESULT hr) {
  std::printf("%s=", label);
  Said(hr);
  return hr;
}

// The content stream of a document's content storage, opened in mode (0 read, 2 write).
HRESULT ContentStream(IKSDocument* document, LONG mode, ComPtr<IStream>& stream) {
  ComPtr<IUnknown> storage, opened;
  HRESULT hr = document->get_ContentStorage(&storage);
  if (SUCCEEDED(hr)) hr = document->GetStream(storage.Get(), mode, &opened);
  if (SUCCEEDED(hr) && !opened) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  return hr;
}

// Writes the file at path into the document's content in chunks (the stream cut to the file's length); the bytes
// written into *written.
HRESULT ImportContent(IKSDocument* document, const std::string& path, unsigned long long* written) {
  *written = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  ComPtr<IStream> stream;
  HRESULT hr = ContentStream(document, 2, stream);
  std::vector<char> chunk(kCvStreamCopyChunk);
  LARGE_INTEGER start{};
  ULARGE_INTEGER position{};
  if (SUCCEEDED(hr)) hr = stream->Seek(start, STREAM_SEEK_SET, &position);
  for (size_t got = 0; SUCCEEDED(hr) && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
    ULONG done = 0;
    hr = stream->Write(chunk.data(), static_cast<ULONG>(got), &done);
    if (SUCCEEDED(hr) && done != got) hr = STG_E_WRITEFAULT;
    *written += done;
  }
  std::fclose(file);
  ULARGE_INTEGER size{};
  size.QuadPart = *written;
  if (SUCCEEDED(hr)) hr = stream->SetSize(size);
  return hr;
}

// Reads the document's content back in chunks and compares it with the file at path: "<label>=same <bytes>" or
// "<label>=differs at <offset>".
HRESULT CompareContent(const char* label, IKSDocument* document, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  ComPtr<IStream> stream;
  HRESULT hr = ContentStream(document, 0, stream);
  std::vector<char> expected(kCvStreamCopyChunk), read(kCvStreamCopyChunk);
  unsigned long long offset = 0;
  bool same = true;
  while (SUCCEEDED(hr) && same) {
    const size_t want = std::fread(expected.data(), 1, expected.size(), file);
    ULONG got = 0;
    hr = stream->Read(read.data(), static_cast<ULONG>(read.size()), &got);
    if (FAILED(hr)) break;
    same = got == want && std::memcmp(expected.data(), read.data(), want) == 0;
    if (same) offset += got;
    if (want == 0 || got == 0) break;
  }
  std::fclose(file);
  if (SUCCEEDED(hr)) {
    if (same) std::printf("%s=same %llu\n", label, offset);
    else std::printf("%s=differs at %llu\n", label, offset);
  }
  return SUCCEEDED(hr) && !same ? S_FALSE : hr;
}

// storeroot: what a client that made a data store through the server does next, as the server's tools do it.
HRESULT StoreRoot(const std::u16string& storeName, const std::string& folder) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  if (FAILED(LifeStep("server", hr))) return hr;
  if (!folder.empty()) {
    const std::u16string place = Utf8ToWide(folder);
    hr = server->CreateDataStore(BStr(storeName).Get(), BStr(place + u"/streams").Get(), BStr(place + u"/data").Get(),
                                 BStr(u"").Get());
    if (FAILED(LifeStep("create", hr))) return hr;
  }
  ComPtr<IKSDocumentRepository31> repository;
  hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                        reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepository(BStr(storeName).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE, nullptr,
                                    2, nullptr);
  }
  if (FAILED(LifeStep("open", hr))) return hr;
  BStr id;
  if (FAILED(LifeStep("root", hr = repository->PathToID(BStr(u"\\").Get(), &id)))) return hr;
  return LifeStep("close", repository->CloseRepository(VARIANT_TRUE));
}

// The repository opened on storeName in the caller's own context (ownContext), or in the main area: "open=...".
HRESULT OpenRepositoryIn(const std::u16string& storeName, VARIANT_BOOL ownContext,
                         ComPtr<IKSDocumentRepository31>& repository) {
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, ownContext,
                                    nullptr, 2, nullptr);
  }
  return LifeStep("open", hr);
}

HRESULT OpenInOwnContext(const std::u16string& storeName, ComPtr<IKSDocumentRepository31>& repository) {
  return OpenRepositoryIn(storeName, VARIANT_TRUE, repository);
}

HRESULT OpenInMainArea(const std::u16string& storeName, ComPtr<IKSDocumentRepository31>& repository) {
  return OpenRepositoryIn(storeName, VARIANT_FALSE, repository);
}

template <typename Face>
HRESULT LifeObject(IKSDocumentRepository31* repository, const std::u16string& path, REFIID iid, ComPtr<Face>& face) {
  BStr id;
  ComPtr<IDispatch> found;
  HRESULT hr = repository->PathToID(BStr(path).Get(), &id);
  if (SUCCEEDED(hr)) hr = repository->GetFSObject(id.Get(), &found);
  if (SUCCEEDED(hr)) hr = found->QueryInterface(iid, reinterpret_cast<void**>(&face));
  return hr;
}

HRESULT PrintLifeState(IKSDocument* document, const char* label) {
  ComPtr<IKSDocumentWorkFlow4> workflow;
  ComPtr<IKSVersionable> versionable;
  LONG status = -1;
  BStr number;
  HRESULT hr = document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow));
  if (SUCCEEDED(hr)) hr = workflow->get_Status(&status);
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->get_VersionNr(&number);
  if (SUCCEEDED(hr)) {
    std::printf("%s=status %ld version %s\n", label, long(status), WideToUtf8(number.Get() ? number.Get() : u"").c_str());
  }
  return hr;
}

HRESULT Release(IKSDocument* document, const char* label) {
  ComPtr<IKSDocumentWorkFlow4> workflow;
  HRESULT hr = document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow));
  if (SUCCEEDED(hr)) hr = workflow->ReleaseDocument(BStr(u"released by the client").Get());
  return LifeStep(label, hr);
}

// A close asks for the commit or the abort; the section's transaction ends when its last reference goes. A count
// left by this client's objects of the section is reported ("held=<label>"): that transaction then ends only when
// the server takes their releases, after the next one began, and the later of two that change the same document
// fails its commit. Every phase therefore lets go of its objects before it commits.
HRESULT Closed(IKSDocumentRepository31* repository, VARIANT_BOOL commit, const char* label) {
  constexpr HRESULT kStillReferenced = static_cast<HRESULT>(0x80042034);
  HRESULT hr = repository->CloseRepository(commit);
  if (hr != kStillReferenced) return hr;
  std::printf("held=%s\n", label);
  return S_OK;
}

HRESULT CommitAndReopen(IKSDocumentRepository31* repository, const char* label) {
  HRESULT hr = Closed(repository, VARIANT_TRUE, label);
  if (SUCCEEDED(hr)) hr = repository->ReOpen(VARIANT_FALSE);
  return LifeStep(label, hr);
}

// Import, properties and the first read back; committed. Folders \Import and \Archive, documents
// \Import\Part and \Import\Sheet.
HRESULT LifeImport(IKSDocumentRepository31* repository, IDispatch* type, const std::string& first) {
  ComPtr<IDispatch> rootObject;
  ComPtr<IKSFolder> root, import, archive;
  ComPtr<IKSDocument> part, sheet;
  HRESULT hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(u"Import").Get(), &import);
  if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(u"Archive").Get(), &archive);
  if (FAILED(LifeStep("folders", hr))) return hr;
  if (FAILED(LifeStep("new", hr = import->NewDocument(type, nullptr, &part)))) return hr;
  if (FAILED(LifeStep("name", hr = part->put_DisplayName(BStr(u"Part").Get())))) return hr;
  unsigned long long written = 0;
  hr = ImportContent(part.Get(), first, &written);
  std::printf("imported=%llu\n", written);
  if (FAILED(LifeStep("import", hr))) return hr;
  hr = part->put_FileType(BStr(u"bin").Get());
  if (SUCCEEDED(hr)) hr = part->put_ImportedFrom(BStr(u"C:\\Data\\Part.bin").Get());
  if (SUCCEEDED(hr)) hr = part->put_ViewerData(BStr(u"view-one").Get());
  if (FAILED(LifeStep("properties", hr))) return hr;
  if (FAILED(LifeStep("readback", CompareContent("content", part.Get(), first)))) return E_FAIL;
  if (FAILED(LifeStep("second", hr = import->NewDocument(type, nullptr, &sheet)))) return hr;
  if (FAILED(LifeStep("secondname", hr = sheet->put_DisplayName(BStr(u"Sheet").Get())))) return hr;
  return hr;
}

// Properties as a later run reads them.
HRESULT PrintLifeProperties(IKSDocument* document, const char* label) {
  BStr fileType, from, viewer;
  HRESULT hr = document->get_FileType(&fileType);
  if (SUCCEEDED(hr)) hr = document->get_ImportedFrom(&from);
  if (SUCCEEDED(hr)) hr = document->get_ViewerData(&viewer);
  if (SUCCEEDED(hr)) {
    std::printf("%s=%s|%s|%s\n", label, WideToUtf8(fileType.Get() ? fileType.Get() : u"").c_str(),
                WideToUtf8(from.Get() ? from.Get() : u"").c_str(), WideToUtf8(viewer.Get() ? viewer.Get() : u"").c_str());
  }
  return hr;
}

// The first revision released, a working copy with the second content, released as the next revision.
HRESULT LifeRevise(IKSDocumentRepository31* repository, const std::string& first, const std::string& second) {
  ComPtr<IKSDocument> part;
  HRESULT hr = LifeObject(repository, u"\\Import\\Part", IID_IKSDocument, part);
  if (FAILED(LifeStep("found", hr))) return hr;
  if (FAILED(LifeStep("committed", CompareContent("content", part.Get(), first)))) return E_FAIL;
  PrintLifeProperties(part.Get(), "properties");
  PrintLifeState(part.Get(), "created");
  if (FAILED(hr = Release(part.Get(), "release"))) {
    ComPtr<IKSVersionable> versionable;
    BStr revision;
    HRESULT tried = part->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
    if (SUCCEEDED(tried)) tried = versionable->CreateWorkingCopyWithComment(BStr(u"unreleased").Get(), &revision);
    LifeStep("workingcopyunreleased", tried);
    return hr;
  }
  PrintLifeState(part.Get(), "released");
  part.Reset();
  if (FAILED(hr = CommitAndReopen(repository, "commit2"))) return hr;
  if (FAILED(LifeStep("found2", hr = LifeObject(repository, u"\\Import\\Part", IID_IKSDocument, part)))) return hr;
  ComPtr<IKSVersionable> versionable;
  BStr revision;
  hr = part->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->CreateWorkingCopyWithComment(BStr(u"second revision").Get(), &revision);
  if (FAILED(LifeStep("workingcopy", hr))) return hr;
  PrintLifeState(part.Get(), "working");
  unsigned long long written = 0;
  if (FAILED(LifeStep("change", hr = ImportContent(part.Get(), second, &written)))) return hr;
  if (FAILED(LifeStep("changed", CompareContent("content", part.Get(), second)))) return E_FAIL;
  if (FAILED(hr = Release(part.Get(), "release2"))) return hr;
  PrintLifeState(part.Get(), "revised");
  CompareContent("releasedcontent", part.Get(), second);
  versionable.Reset();
  part.Reset();
  if (FAILED(hr = CommitAndReopen(repository, "commit3"))) return hr;
  if (FAILED(LifeStep("found3", hr = LifeObject(repository, u"\\Import\\Part", IID_IKSDocument, part)))) return hr;
  CompareContent("committedcontent", part.Get(), second);
  return S_OK;
}

// A reference from Part to Sheet, of a new reference type.
HRESULT LifeRefer(IKSDocumentRepository31* repository) {
  ComPtr<IKSDocument> part, sheet;
  ComPtr<IKSFolder> archive, import;
  HRESULT hr = LifeObject(repository, u"\\Import\\Part", IID_IKSDocument, part);
  if (SUCCEEDED(hr)) hr = LifeObject(repository, u"\\Import\\Sheet", IID_IKSDocument, sheet);
  if (SUCCEEDED(hr)) hr = LifeObject(repository, u"\\Archive", IID_IKSFolder, archive);
  if (SUCCEEDED(hr)) hr = LifeObject(repository, u"\\Import", IID_IKSFolder, import);
  if (FAILED(LifeStep("found3", hr))) return hr;
  VARIANT destination;
  VariantInit(&destination);
  destination.vt = VT_DISPATCH;
  destination.pdispVal = sheet.Get();
  ComPtr<IDispatch> environmentFace, referenceType, reference, outgoing;
  ComPtr<IKSEDMEnvironment16> environment;
  hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->NewDocRefType(BStr(u"Uses").Get(), &referenceType);
  if (FAILED(LifeStep("referencetype", hr))) return hr;
  if (FAILED(LifeStep("reference", hr = part->NewDocRef(destination, referenceType.Get(), &reference)))) return hr;
  ComPtr<IKSTableViewROCollection> targets;
  LONG count = -1;
  hr = part->OutgoingDocuments(nullptr, VARIANT_FALSE, &outgoing);
  if (SUCCEEDED(hr)) hr = outgoing->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&targets));
  if (SUCCEEDED(hr)) hr = targets->get_Count(&count);
  if (FAILED(LifeStep("outgoing", hr))) return hr;
  std::printf("references=%ld\n", long(count));
  return S_OK;
}

// Copies of Part into Archive and into its own folder; Sheet moved into Archive.
HRESULT LifeArrange(IKSDocumentRepository31* repository, const std::string& current) {
  ComPtr<IKSDocument> part, sheet;
  ComPtr<IKSFolder> archive, import;
  HRESULT hr = LifeObject(repository, u"\\Import\\Part", IID_IKSDocument, part);
  if (SUCCEEDED(hr)) hr = LifeObject(repository, u"\\Import\\Sheet", IID_IKSDocument, sheet);
  if (SUCCEEDED(hr)) hr = LifeObject(repository, u"\\Archive", IID_IKSFolder, archive);
  if (SUCCEEDED(hr)) hr = LifeObject(repository, u"\\Import", IID_IKSFolder, import);
  if (FAILED(LifeStep("found4", hr))) return hr;
  ComPtr<IDispatch> copied, again;
  ComPtr<IKSDocument> copy, second;
  BStr copyName, againName;
  hr = part->CopyEx(archive.Get(), 0, &copied);
  if (SUCCEEDED(hr)) hr = copied->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&copy));
  if (SUCCEEDED(hr)) hr = copy->get_DisplayName(&copyName);
  if (FAILED(LifeStep("copy", hr))) return hr;
  PrintText("copyname", copyName);
  if (FAILED(LifeStep("copyread", CompareContent("copycontent", copy.Get(), current)))) return E_FAIL;
  hr = part->CopyEx(import.Get(), 0, &again);
  if (SUCCEEDED(hr)) hr = again->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&second));
  if (SUCCEEDED(hr)) hr = second->get_DisplayName(&againName);
  if (FAILED(LifeStep("copyhere", hr))) return hr;
  PrintText("copyname2", againName);
  // The move with options, and the plain move when that one fails.
  if (FAILED(LifeStep("move", hr = sheet->MoveEx(archive.Get(), 0))) &&
      FAILED(LifeStep("moveplain", hr = sheet->Move(archive.Get())))) {
    return hr;
  }
  return S_OK;
}

// The document's revisions: how many, and the earliest one's content and properties.
HRESULT LifeEarlier(IKSDocumentRepository31* repository, const std::string& first) {
  ComPtr<IKSDocument> part;
  ComPtr<IKSVersionable> versionable;
  ComPtr<IDispatch> view;
  ComPtr<IKSTableViewROCollection> rows;
  LONG count = -1;
  HRESULT hr = LifeObject(repository, u"\\Import\\Part", IID_IKSDocument, part);
  if (SUCCEEDED(hr)) hr = part->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->Revisions(&view);
  if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
  if (SUCCEEDED(hr)) hr = rows->get_Count(&count);
  if (FAILED(LifeStep("revisions", hr))) return hr;
  std::printf("revisioncount=%ld\n", long(count));
  VARIANT index, item;
  VariantInit(&index);
  VariantInit(&item);
  index.vt = VT_I4;
  index.lVal = 0;
  ComPtr<IKSDocument> earlier;
  hr = rows->Item(index, &item);
  if (SUCCEEDED(hr) && (item.vt != VT_DISPATCH || !item.pdispVal)) hr = DISP_E_TYPEMISMATCH;
  if (SUCCEEDED(hr)) hr = item.pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&earlier));
  VariantClear(&item);
  if (FAILED(LifeStep("earlier", hr))) return hr;
  PrintLifeState(earlier.Get(), "earlierstate");
  PrintLifeProperties(earlier.Get(), "earlierproperties");
  return LifeStep("earlierread", CompareContent("earliercontent", earlier.Get(), first));
}

HRESULT DocumentLife(const std::u16string& storeName, const std::string& first, const std::string& second) {
  BStr typeId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (FAILED(LifeStep("type", hr))) return hr;
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = OpenInOwnContext(storeName, repository))) return hr;
  ComPtr<IDispatch> environmentFace, type;
  ComPtr<IKSEDMEnvironment16> environment;
  hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId.Get(), &type);
  if (FAILED(LifeStep("bytype", hr))) return hr;
  if (FAILED(hr = LifeImport(repository.Get(), type.Get(), first))) return hr;
  type.Reset();
  environment.Reset();
  environmentFace.Reset();
  if (FAILED(hr = CommitAndReopen(repository.Get(), "commit1"))) return hr;
  // The later phases do not build on each other's success: a phase that fails is abandoned (its work rolled back)
  // and the next one goes on, so that every call that fails is reported.
  HRESULT result = S_OK;
  for (int phase = 0; phase < 4; ++phase) {
    hr = phase == 0   ? LifeRevise(repository.Get(), first, second)
         : phase == 1 ? LifeRefer(repository.Get())
         : phase == 2 ? LifeArrange(repository.Get(), second)
                      : LifeEarlier(repository.Get(), first);
    // Committed once the phase let go of its objects.
    if (SUCCEEDED(hr) && phase == 1) hr = CommitAndReopen(repository.Get(), "commit4");
    if (SUCCEEDED(hr) && phase == 2) hr = CommitAndReopen(repository.Get(), "commit5");
    if (SUCCEEDED(hr)) continue;
    result = hr;
    std::printf("abandoned=%d\n", phase);
    HRESULT closed = Closed(repository.Get(), VARIANT_FALSE, "abandon");
    if (SUCCEEDED(closed)) closed = repository->ReOpen(VARIANT_FALSE);
    if (FAILED(LifeStep("reopen", closed))) return closed;
  }
  hr = LifeStep("close", Closed(repository.Get(), VARIANT_TRUE, "close"));
  return FAILED(result) ? result : hr;
}

// A later run: what the first committed, as the vault holds it now.
HRESULT DocumentLifeCheck(const std::u16string& storeName, const std::string& last) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocument> part;
  if (FAILED(LifeStep("found", hr = LifeObject(repository.Get(), u"\\Import\\Part", IID_IKSDocument, part)))) {
    return hr;
  }
  PrintLifeState(part.Get(), "state");
  PrintLifeProperties(part.Get(), "properties");
  // A content that differs is reported and the folders are still counted.
  const HRESULT read = LifeStep("read", CompareContent("content", part.Get(), last));
  ComPtr<IKSFolder> import, archive;
  LONG inImport = -1, inArchive = -1;
  hr = LifeObject(repository.Get(), u"\\Import", IID_IKSFolder, import);
  if (SUCCEEDED(hr)) hr = LifeObject(repository.Get(), u"\\Archive", IID_IKSFolder, archive);
  if (SUCCEEDED(hr)) hr = import->GetDocumentCount(0, &inImport);
  if (SUCCEEDED(hr)) hr = archive->GetDocumentCount(0, &inArchive);
  if (FAILED(LifeStep("folders", hr))) return hr;
  std::printf("import=%ld archive=%ld\n", long(inImport), long(inArchive));
  part.Reset();
  import.Reset();
  archive.Reset();
  hr = LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
  return FAILED(read) ? E_FAIL : hr;
}

// ---- A content import that a daemon's end may interrupt (docimport, docread)

struct OwnProperty {
  const char16_t* name;
  LONG type;
};

// The property set setName of the properties given, made once and carried by the document class, as an
// administrator adds a document type's own properties; committed. *setId: the set's ID text.
HRESULT SeedOwnProperties(const std::u16string& storeName, const char16_t* setName,
                          const std::vector<OwnProperty>& properties, BSTR* setId) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  ComPtr<IDispatch> storeFace, opened, metaFace, sets;
  ComPtr<DKSDataStore> store;
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> documentClass;
  ComPtr<IKSPropertySet> made;
  ComPtr<IKSPropertySet2> typed;
  ComPtr<IKSTableViewCollection> classSets;
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr) && SUCCEEDED(metaStore->GetPropertySet(BStr(setName).Get(), &made))) {
    return LifeStep("site", made->get_ID(setId));
  }
  if (SUCCEEDED(hr)) hr = metaStore->AddPropertySet(BStr(setName).Get(), &made);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed));
  for (const OwnProperty& property : properties) {
    ComPtr<DKSPropertyDef2> definition;
    if (SUCCEEDED(hr)) hr = typed->CreatePropertyDefOfType(BStr(property.name).Get(), 2, property.type, &definition);
  }
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass);
  if (SUCCEEDED(hr)) hr = documentClass->get_PropertySets(&sets);
  if (SUCCEEDED(hr)) hr = sets->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&classSets));
  if (SUCCEEDED(hr)) {
    VARIANT item, missing;
    item.vt = VT_DISPATCH;
    item.pdispVal = made.Get();
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    hr = classSets->Add(item, missing, missing, missing);
  }
  if (SUCCEEDED(hr)) hr = made->get_ID(setId);
  if (SUCCEEDED(hr)) hr = section->Commit();
  return LifeStep("site", hr);
}

// The property set "Plant" with its one text property "Site".
HRESULT SeedSiteProperty(const std::u16string& storeName, BSTR* setId) {
  return SeedOwnProperties(storeName, u"Plant", {{u"Site", 1}}, setId);
}

// Writes the properties of the set setId of document, values in the order of the set's definitions, through the
// repository in its open section.
HRESULT WriteOwnValues(IKSDocumentRepository31* repository, IKSEDMEnvironment16* environment, IDispatch* document,
                       BSTR setId, const std::vector<VariantValue>& given) {
  ComPtr<IDispatch> setFace, definitions;
  ComPtr<IKSPropertySet> set;
  HRESULT hr = environment->GetPropertySetByID(setId, &setFace);
  if (SUCCEEDED(hr)) hr = setFace->QueryInterface(IID_IKSPropertySet, reinterpret_cast<void**>(&set));
  if (SUCCEEDED(hr)) hr = set->get_PropertyDefs(&definitions);
  if (FAILED(LifeStep("site", hr))) return hr;
  VARIANT names, values;
  names.vt = VT_DISPATCH;
  names.pdispVal = definitions.Get();
  values.vt = VT_ARRAY | VT_VARIANT;
  values.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(given.size()));
  VARIANT* slots = static_cast<VARIANT*>(values.parray->pvData);
  for (size_t i = 0; i < given.size(); ++i) given[i].CopyTo(&slots[i]);
  hr = repository->SavePropertyValuesEx(document, &names, 0, &values);
  VariantClear(&values);
  return LifeStep("site", hr);
}

// A document NAME in the root folder with the file's content, committed. TYPE is a document type's ID, or "-" for a
// new type "Drawing" (its ID printed as "type=<id>"). With hold, the client writes half of the file, prints
// "writing", and waits for a line on its standard input before it writes the rest and commits.
// The document type of typeId numbers its documents' revisions A, B, C ... (as a client sets it up through the
// environment, in the main area, where every user's documents of the type find it); committed.
HRESULT NumberRevisionsByLetter(const std::u16string& storeName, BSTR typeId) {
  constexpr LONG kStructuredInWorkingCopies = 2, kBaseLevel = 0, kUpperCaseLetters = 2;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                                    nullptr, 2, nullptr);
  }
  if (FAILED(hr)) return hr;
  {
    ComPtr<IDispatch> environmentFace, typeFace;
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSDocumentType> type;
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId, &typeFace);
    if (SUCCEEDED(hr)) hr = typeFace->QueryInterface(IID_IKSDocumentType, reinterpret_cast<void**>(&type));
    if (SUCCEEDED(hr)) hr = type->put_VersionNumberSystem(kStructuredInWorkingCopies);
    if (SUCCEEDED(hr)) hr = type->put_Numbering(kBaseLevel, kUpperCaseLetters);
  }
  if (FAILED(hr)) {
    Closed(repository.Get(), VARIANT_FALSE, "close");
    return hr;
  }
  return Closed(repository.Get(), VARIANT_TRUE, "commit");
}

// ---- Folders made when they are missing, and units of work done again when another commit came first

constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80041002);    // the object layer's "object not found"
constexpr HRESULT kNameTaken = static_cast<HRESULT>(0x8004201F);       // a document or folder of that name exists
constexpr HRESULT kCommittedFirst = static_cast<HRESULT>(0x8004042E);  // another commit changed it first
constexpr int kMostAttempts = 10;

// The folder at path below the root folder ("A\B"), each folder on the way made when it is missing. Another client
// may make one between the lookup and the making: its folder is there then, and is looked up again and taken.
HRESULT FolderMadeIfMissing(IKSDocumentRepository31* repository, const std::u16string& path,
                            ComPtr<IKSFolder>& folder) {
  ComPtr<IDispatch> rootObject;
  HRESULT hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&folder));
  std::u16string walked;
  for (size_t begin = 0; SUCCEEDED(hr) && begin < path.size();) {
    const size_t end = std::min(path.find(u'\\', begin), path.size());
    const std::u16string name = path.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty()) continue;
    walked += u"\\" + name;
    ComPtr<IKSFolder> next;
    hr = LifeObject(repository, walked, IID_IKSFolder, next);
    if (hr == kPathNotFound) hr = folder->NewFolderWithName(BStr(name).Get(), &next);
    if (hr == kNameTaken) hr = LifeObject(repository, walked, IID_IKSFolder, next);
    if (SUCCEEDED(hr)) folder = next;
  }
  return hr;
}

// unit, done again while its commit fails because another commit came first (up to a bound): "retry=LABEL
// 0x<HRESULT> text" each time. Its last result.
HRESULT RepeatedWhileCommittedFirst(const std::u16string& label, const std::function<HRESULT()>& unit) {
  for (int attempt = 1;; ++attempt) {
    const HRESULT hr = unit();
    if (hr != kCommittedFirst || attempt == kMostAttempts) return hr;
    std::printf("retry=%s ", WideToUtf8(label).c_str());
    Said(hr);
  }
}

// The unit of work of docimport once it has its document type: the document made, its values and content written,
// committed. A name "FOLDER\NAME" files the document in that folder of the root folder, made when it is missing.
HRESULT DocumentImportUnit(const std::u16string& storeName, const std::string& path, const std::u16string& name,
                           BSTR typeId, bool hold, BSTR ownSet, const std::vector<VariantValue>& ownValues) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> environmentFace, type;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IKSFolder> root;
  ComPtr<IKSDocument> document;
  hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId, &type);
  const size_t cut = name.rfind(u'\\');
  const std::u16string folder = cut == std::u16string::npos ? u"" : name.substr(0, cut);
  if (SUCCEEDED(hr)) hr = FolderMadeIfMissing(repository.Get(), folder, root);
  if (SUCCEEDED(hr)) hr = root->NewDocument(type.Get(), nullptr, &document);
  if (SUCCEEDED(hr)) {
    hr = document->put_DisplayName(BStr(cut == std::u16string::npos ? name : name.substr(cut + 1)).Get());
  }
  if (FAILED(LifeStep("new", hr))) return hr;
  if (ownSet && FAILED(hr = WriteOwnValues(repository.Get(), environment.Get(), document.Get(), ownSet, ownValues))) {
    return hr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::fseek(file, 0, SEEK_END);
  const long total = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  ComPtr<IStream> stream;
  hr = ContentStream(document.Get(), 2, stream);
  std::vector<char> chunk(kCvStreamCopyChunk);
  long written = 0;
  bool held = !hold;
  for (size_t got = 0; SUCCEEDED(hr) && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
    ULONG done = 0;
    hr = stream->Write(chunk.data(), static_cast<ULONG>(got), &done);
    written += static_cast<long>(done);
    if (SUCCEEDED(hr) && !held && written >= total / 2) {
      held = true;
      std::printf("writing\n");
      std::fflush(stdout);
      char line[16];
      if (!std::fgets(line, sizeof line, stdin)) break;
    }
  }
  std::fclose(file);
  if (FAILED(LifeStep("write", hr))) return hr;
  std::printf("written=%ld\n", written);
  stream.Reset();
  document.Reset();
  root.Reset();
  type.Reset();
  environment.Reset();
  environmentFace.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// docimport: the document type seeded first when TYPE is "-", then the unit of work, done again when another
// commit came first (the folder it files into was made by another client at once).
HRESULT DocumentImport(const std::u16string& storeName, const std::string& path, const std::u16string& name,
                       const std::string& typeText, bool hold, BSTR ownSet = nullptr,
                       const std::vector<VariantValue>& ownValues = {}) {
  BStr typeId;
  HRESULT hr = S_OK;
  if (typeText == "-") {
    if (FAILED(LifeStep("seed", hr = SeedDocumentType(storeName, &typeId)))) return hr;
    if (FAILED(LifeStep("numbering", hr = NumberRevisionsByLetter(storeName, typeId.Get())))) return hr;
    PrintText("type", typeId);
  } else {
    typeId = BStr(Utf8ToWide(typeText));
  }
  return RepeatedWhileCommittedFirst(name, [&] {
    return DocumentImportUnit(storeName, path, name, typeId.Get(), hold, ownSet, ownValues);
  });
}

// The values of the set "Gauge" of the root folder's document NAME, given as texts in the invariant locale; the
// document is imported from the file at path with a new type when the folder holds none. Committed.
HRESULT DocumentValues(const std::u16string& storeName, const std::string& path, const std::u16string& name,
                       char** texts) {
  static const OwnProperty gauge[] = {{u"Inspected", 8}, {u"Ratio", 6}, {u"Offset", 5}, {u"Sealed", 7}, {u"Cost", 9}};
  static const VARTYPE types[] = {VT_DATE, VT_R8, VT_R4, VT_BOOL, VT_CY};
  BStr setId;
  HRESULT hr = SeedOwnProperties(storeName, u"Gauge", {std::begin(gauge), std::end(gauge)}, &setId);
  if (FAILED(hr)) return hr;
  std::vector<VariantValue> values(std::size(types));
  for (size_t i = 0; i < values.size() && SUCCEEDED(hr); ++i) {
    const VariantValue text(Utf8ToWide(texts[i]).c_str());
    hr = VariantChangeTypeEx(values[i].Ptr(), &text.Get(), LOCALE_INVARIANT, 0, types[i]);
  }
  if (FAILED(LifeStep("values", hr))) return hr;
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = OpenInOwnContext(storeName, repository))) return hr;
  ComPtr<IKSDocument> document;
  if (FAILED(LifeObject(repository.Get(), u"\\" + name, IID_IKSDocument, document))) {
    hr = Closed(repository.Get(), VARIANT_FALSE, "close");
    if (SUCCEEDED(hr)) hr = DocumentImport(storeName, path, name, "-", false, setId.Get(), values);
    return hr;
  }
  ComPtr<IDispatch> environmentFace;
  ComPtr<IKSEDMEnvironment16> environment;
  hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = WriteOwnValues(repository.Get(), environment.Get(), document.Get(), setId.Get(), values);
  document.Reset();
  environment.Reset();
  environmentFace.Reset();
  if (FAILED(hr)) {
    Closed(repository.Get(), VARIANT_FALSE, "close");
    return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// Whether the root folder holds a document NAME ("found=<HRESULT>") and its content against the file at path.
HRESULT DocumentRead(const std::u16string& storeName, const std::u16string& name, const std::string& path) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocument> document;
  hr = LifeObject(repository.Get(), u"\\" + name, IID_IKSDocument, document);
  std::printf("found=0x%08X\n", static_cast<unsigned>(hr));
  if (SUCCEEDED(hr)) hr = CompareContent("content", document.Get(), path);
  document.Reset();
  HRESULT closed = Closed(repository.Get(), VARIANT_FALSE, "close");
  return FAILED(hr) ? hr : closed;
}

// ---- A document's revisions and its deletion (docrevise, dochistory, docdelete)

// The root folder's document NAME (as docimport leaves it) released and revised: a working copy whose content
// becomes the file at path, released as the next revision; committed after each of the two.
HRESULT DocumentRevise(const std::u16string& storeName, const std::u16string& name, const std::string& path,
                       bool keep) {
  const std::u16string where = u"\\" + name;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocument> document;
  ComPtr<IKSVersionable> versionable;
  VARIANT_BOOL under = VARIANT_FALSE;
  hr = LifeObject(repository.Get(), where, IID_IKSDocument, document);
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->get_IsUnderRevision(&under);
  if (FAILED(LifeStep("found", hr))) return hr;
  versionable.Reset();
  if (under) {
    if (FAILED(hr = Release(document.Get(), "release"))) return hr;
    document.Reset();
    if (FAILED(hr = CommitAndReopen(repository.Get(), "commit"))) return hr;
  }
  document.Reset();
  BStr revision;
  unsigned long long written = 0;
  hr = LifeObject(repository.Get(), where, IID_IKSDocument, document);
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->CreateWorkingCopyWithComment(BStr(u"revised").Get(), &revision);
  if (FAILED(LifeStep("workingcopy", hr))) return hr;
  if (FAILED(LifeStep("change", hr = ImportContent(document.Get(), path, &written)))) return hr;
  std::printf("written=%llu\n", written);
  if (!keep && FAILED(hr = Release(document.Get(), "revise"))) return hr;
  PrintLifeState(document.Get(), keep ? "kept" : "revised");
  versionable.Reset();
  document.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// The document at \NAME (as docimport or a kept revise leaves it) released ("released=status S version V"),
// committed.
HRESULT DocumentReleaseOnly(const std::u16string& storeName, const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocument> document;
  if (FAILED(LifeStep("found", hr = LifeObject(repository.Get(), u"\\" + name, IID_IKSDocument, document)))) {
    return hr;
  }
  if (FAILED(hr = Release(document.Get(), "release"))) return hr;
  PrintLifeState(document.Get(), "released");
  document.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

HRESULT MakeFolderOnce(const std::u16string& storeName, const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInMainArea(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSFolder> made;
  if (FAILED(LifeStep("made", hr = FolderMadeIfMissing(repository.Get(), name, made)))) return hr;
  made.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// The folder at PATH below the root folder, made in the main area when it is missing (each folder on the way);
// committed. Made by another client at once, it is looked for again and taken.
HRESULT MakeFolder(const std::u16string& storeName, const std::u16string& name) {
  return RepeatedWhileCommittedFirst(name, [&] { return MakeFolderOnce(storeName, name); });
}

// What the caller sees of the folder \FOLDER in its own context, or in the main area: its documents
// ("documents=N"), whether one is named NAME ("has=<0|1>") and what \FOLDER\NAME leads to ("path=0x<HRESULT>").
HRESULT DocumentList(const std::u16string& storeName, const std::u16string& folderName, const std::u16string& name,
                     bool mainArea) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr,
                                    mainArea ? VARIANT_FALSE : VARIANT_TRUE, nullptr, 2, nullptr);
  }
  if (FAILED(LifeStep("open", hr))) return hr;
  ComPtr<IKSFolder> folder;
  LONG count = -1;
  VARIANT_BOOL has = VARIANT_FALSE;
  hr = LifeObject(repository.Get(), u"\\" + folderName, IID_IKSFolder, folder);
  if (SUCCEEDED(hr)) hr = folder->GetDocumentCount(0, &count);
  if (SUCCEEDED(hr)) hr = folder->HasChildWithDisplayName(BStr(name).Get(), &has);
  if (FAILED(LifeStep("folder", hr))) return hr;
  BStr id;
  const HRESULT found = repository->PathToID(BStr(u"\\" + folderName + u"\\" + name).Get(), &id);
  std::printf("documents=%ld has=%d path=0x%08X\n", long(count), has ? 1 : 0, static_cast<unsigned>(found));
  folder.Reset();
  return LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
}

// The revisions of the root folder's document NAME, earliest first: "revisions=N", then each one's
// "revision=status S version V".
HRESULT DocumentHistory(const std::u16string& storeName, const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocument> document;
  ComPtr<IKSVersionable> versionable;
  ComPtr<IDispatch> view;
  ComPtr<IKSTableViewROCollection> rows;
  LONG count = -1;
  hr = LifeObject(repository.Get(), u"\\" + name, IID_IKSDocument, document);
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->Revisions(&view);
  if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&rows));
  if (SUCCEEDED(hr)) hr = rows->get_Count(&count);
  if (FAILED(LifeStep("history", hr))) return hr;
  std::printf("revisions=%ld\n", long(count));
  for (LONG i = 0; i < count && SUCCEEDED(hr); ++i) {
    VARIANT index, item;
    VariantInit(&index);
    VariantInit(&item);
    index.vt = VT_I4;
    index.lVal = i;
    ComPtr<IKSDocument> revision;
    hr = rows->Item(index, &item);
    if (SUCCEEDED(hr) && (item.vt != VT_DISPATCH || !item.pdispVal)) hr = DISP_E_TYPEMISMATCH;
    if (SUCCEEDED(hr)) hr = item.pdispVal->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&revision));
    VariantClear(&item);
    if (SUCCEEDED(hr)) hr = PrintLifeState(revision.Get(), "revision");
  }
  if (FAILED(LifeStep("revision", hr))) return hr;
  rows.Reset();
  view.Reset();
  versionable.Reset();
  document.Reset();
  return LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
}

// The root folder deletes its document NAME (it stays in the vault as a deleted object); committed.
HRESULT DocumentDelete(const std::u16string& storeName, const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> rootObject;
  ComPtr<IKSFolder> root;
  BStr id;
  hr = repository->PathToID(BStr(u"\\" + name).Get(), &id);
  if (SUCCEEDED(hr)) hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = root->DeleteFSObjectWithID(id.Get());
  if (FAILED(LifeStep("delete", hr))) return hr;
  root.Reset();
  rootObject.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// The vault purges the document at \NAME for good ("purge=0x<HRESULT>"), committed.
HRESULT DocumentPurge(const std::u16string& storeName, const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  BStr id;
  if (FAILED(LifeStep("found", hr = repository->PathToID(BStr(u"\\" + name).Get(), &id)))) return hr;
  if (FAILED(LifeStep("purge", hr = repository->PurgeDocumentWithID(id.Get())))) {
    Closed(repository.Get(), VARIANT_FALSE, "close");
    return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// ---- Searches through the repository (ftsearch, propsearch)

// The definition of the property property of the set setName ("KSContentSearchPropertySet" for the content
// search properties "_SEARCHDOCUMENTCONTENT" ...), from a section of the store's own.
HRESULT PropertyDefinition(const std::u16string& storeName, const char16_t* setName, const char16_t* property,
                           ComPtr<DKSPropertyDef2>& definition) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  ComPtr<IDispatch> storeFace, opened, metaFace;
  ComPtr<DKSDataStore> store;
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSPropertySet> set;
  ComPtr<IKSPropertySet2> set2;
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetPropertySet(BStr(setName).Get(), &set);
  if (SUCCEEDED(hr)) hr = set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&set2));
  if (SUCCEEDED(hr)) hr = set2->GetPropertyDef(BStr(property).Get(), &definition);
  return LifeStep("definition", hr);
}

// A repository opens the vault in the user's own context and runs a search query whose one filter compares the
// property of definition with value by the operator code "equal" (1): "found=<rows>".
HRESULT FilterSearch(const std::u16string& storeName, DKSPropertyDef2* definition, const std::u16string& value) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> made, filterFace, result;
  ComPtr<IKSSearchQuery> query;
  ComPtr<IKSPropertyFilter> filter;
  hr = repository->NewSearchQuery(&made);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSSearchQuery, reinterpret_cast<void**>(&query));
  if (SUCCEEDED(hr)) hr = query->NewPropertyFilter(BStr(u"Words").Get(), &filterFace);
  if (SUCCEEDED(hr)) hr = filterFace->QueryInterface(IID_IKSPropertyFilter, reinterpret_cast<void**>(&filter));
  if (SUCCEEDED(hr)) hr = filter->putref_PropertyDef(definition);
  if (SUCCEEDED(hr)) hr = filter->put_Operator(1);
  if (SUCCEEDED(hr)) {
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(value.c_str());
    hr = filter->put_Value(text);
    VariantClear(&text);
  }
  if (FAILED(LifeStep("query", hr))) return hr;
  hr = repository->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &result);
  if (FAILED(LifeStep("execute", hr))) return hr;
  std::printf("found=%ld\n", long(RowsOf(result.Get())));
  result.Reset();
  filter.Reset();
  filterFace.Reset();
  query.Reset();
  made.Reset();
  return LifeStep("close", repository->CloseRepository(VARIANT_FALSE));
}

HRESULT FullTextSearch(const std::u16string& storeName, const std::u16string& word, bool allFields) {
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = PropertyDefinition(storeName, u"KSContentSearchPropertySet",
                                  allFields ? u"_SEARCHTEXTANDALLCONTENT" : u"_SEARCHDOCUMENTCONTENT", definition);
  return FAILED(hr) ? hr : FilterSearch(storeName, definition.Get(), word);
}

HRESULT PropertySearch(const std::u16string& storeName, const std::u16string& setName, const std::u16string& property,
                       const std::u16string& value) {
  ComPtr<DKSPropertyDef2> definition;
  HRESULT hr = PropertyDefinition(storeName, setName.c_str(), property.c_str(), definition);
  return FAILED(hr) ? hr : FilterSearch(storeName, definition.Get(), value);
}

// What the document source answers this client for an object of the store.
HRESULT SourceRead(const std::u16string& storeName) {
  ComPtr<IContentIndexSource> source;
  ComPtr<IContentIndexSourceStore> store;
  HRESULT hr = CoCreateInstance(kKsContentIndexSourceClassId, nullptr, CLSCTX_LOCAL_SERVER, IID_IContentIndexSource,
                                reinterpret_cast<void**>(&source));
  if (SUCCEEDED(hr)) hr = source->QueryInterface(IID_IContentIndexSourceStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->SetDataStore(BStr(storeName.c_str()).Get());
  if (FAILED(LifeStep("source", hr))) return hr;
  GUID id{0x5EED, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};  // no object of the store
  LONG kind = -1;
  BStr fileName, properties, content;
  hr = source->ReadObject(&id, &kind, &fileName, &properties, &content);
  std::printf("read=0x%08X\n", static_cast<unsigned>(hr));
  return S_OK;
}

// ---- What another account sees of documents (docsecure, docsee)

// A VT_UI1 array of the bytes that hex gives as pairs of hexadecimal digits, which the caller clears.
VARIANT BytesOfHex(const std::string& hex) {
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_UI1;
  data.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(hex.size() / 2));
  unsigned char* bytes = nullptr;
  SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&bytes));
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes[i / 2] = static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16));
  }
  SafeArrayUnaccessData(data.parray);
  return data;
}

// The root folder's document NAME takes the security data given as hex digits of a self-relative descriptor;
// committed.
HRESULT DocumentSecure(const std::u16string& storeName, const std::u16string& name, const std::string& hex) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  VARIANT data = BytesOfHex(hex);
  ComPtr<IKSDocument> document;
  hr = LifeObject(repository.Get(), u"\\" + name, IID_IKSDocument, document);
  if (SUCCEEDED(hr)) hr = document->put_SecurityData(data);
  VariantClear(&data);
  if (FAILED(LifeStep("secure", hr))) return hr;
  document.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// What the caller finds of the root folder's document NAME ("found=0x<HRESULT>"), its rights ("rights=0x<mask>"),
// whether it may view and edit the content ("view=<0|1> edit=<0|1>"), its content against FILE, and whether it may
// open the content for a change ("change=0x<HRESULT>"). Nothing is committed.
HRESULT DocumentSee(const std::u16string& storeName, const std::u16string& name, const std::string& path) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocument> document;
  hr = LifeObject(repository.Get(), u"\\" + name, IID_IKSDocument, document);
  std::printf("found=0x%08X\n", static_cast<unsigned>(hr));
  LONG rights = 0;
  VARIANT_BOOL view = VARIANT_FALSE, edit = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = document->get_AccessRights(&rights);
  if (SUCCEEDED(hr)) hr = document->get_CanViewContent(&view);
  if (SUCCEEDED(hr)) hr = document->get_CanEditContent(&edit);
  if (SUCCEEDED(hr)) {
    std::printf("rights=0x%08lX\nview=%d edit=%d\n", static_cast<unsigned long>(rights), view ? 1 : 0, edit ? 1 : 0);
    hr = CompareContent("content", document.Get(), path);
  }
  if (SUCCEEDED(hr)) {
    ComPtr<IStream> stream;
    std::printf("change=0x%08X\n", static_cast<unsigned>(ContentStream(document.Get(), 2, stream)));
  }
  document.Reset();
  HRESULT closed = Closed(repository.Get(), VARIANT_FALSE, "close");
  return FAILED(hr) ? hr : closed;
}

// The workflow log of the root folder's document NAME as the caller reads it ("log=<lines joined by |>"); with
// text, the log is emptied ("clear=0x<HRESULT>") and text appended ("append=0x<HRESULT>"), and whatever the
// section then holds is committed.
HRESULT DocumentLog(const std::u16string& storeName, const std::u16string& name, const char* text) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  ComPtr<IKSDocumentWorkFlow4> workflow;
  hr = LifeObject(repository.Get(), u"\\" + name, IID_IKSDocumentWorkFlow4, workflow);
  BStr log;
  if (SUCCEEDED(hr)) hr = workflow->get_Log(&log);
  if (SUCCEEDED(hr)) {
    std::string lines = WideToUtf8(log.Get() ? log.Get() : u"");
    for (size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos;) lines.replace(at, 2, "|");
    std::printf("log=%s\n", lines.c_str());
  }
  if (SUCCEEDED(hr) && text) {
    std::printf("clear=0x%08X\n", static_cast<unsigned>(workflow->ClearLog()));
    std::printf("append=0x%08X\n", static_cast<unsigned>(workflow->AppendToLog(BStr(Utf8ToWide(text)).Get())));
  }
  workflow.Reset();
  HRESULT closed = Closed(repository.Get(), text ? VARIANT_TRUE : VARIANT_FALSE, "close");
  return FAILED(hr) ? hr : closed;
}

// Two repositories of Main change one vault setting; the second commits first, so the first one's commit meets the
// newer value and fails: prints "second=0x<HRESULT>" and "first=0x<HRESULT>" for the two closes, then what a third
// repository reads ("checkcredentials=<0|1>").
HRESULT Conflict() {
  ComPtr<IKSDocumentRepository31> first, second, third;
  for (IKSDocumentRepository31** repository : {&first, &second, &third}) {
    HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IKSDocumentRepository31, reinterpret_cast<void**>(repository));
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = OpenMain(first.Get());
  if (SUCCEEDED(hr)) hr = OpenMain(second.Get());
  if (SUCCEEDED(hr)) hr = first->put_CheckCredentials(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = second->put_CheckCredentials(VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  std::printf("second=0x%08X\n", static_cast<unsigned>(second->CloseRepository(VARIANT_TRUE)));
  std::printf("first=0x%08X\n", static_cast<unsigned>(first->CloseRepository(VARIANT_TRUE)));
  VARIANT_BOOL check = VARIANT_TRUE;
  if (SUCCEEDED(hr = OpenMain(third.Get()))) hr = third->get_CheckCredentials(&check);
  if (SUCCEEDED(hr)) std::printf("checkcredentials=%d\n", check ? 1 : 0);
  if (SUCCEEDED(hr)) hr = third->CloseRepository(VARIANT_FALSE);
  return hr;
}

// ---- Schema upgrade

HRESULT StoreOf(const std::u16string& storeName, ComPtr<DKSDataStore>& store) {
  ComPtr<DKSServer> server;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  ComPtr<IDispatch> found;
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName).Get(), &found);
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  return hr;
}

HRESULT StoreVersion(const std::u16string& storeName, const std::u16string& component, const char* value) {
  ComPtr<DKSDataStore> store;
  HRESULT hr = StoreOf(storeName, store);
  if (FAILED(hr)) return hr;
  if (value) return store->PutDataVersion(BStr(component).Get(), std::atol(value));
  LONG version = 0;
  if (SUCCEEDED(hr = store->GetDataVersion(BStr(component).Get(), &version))) std::printf("version=%d\n", version);
  return hr;
}

// The vault's privileges, as its meta store's role-based security definition lists them, in a section of its own.
HRESULT PrivilegeView(const std::u16string& storeName, ComPtr<DKSSection>& section,
                      ComPtr<IKSTableViewCollection>& privileges) {
  ComPtr<DKSDataStore> store;
  HRESULT hr = StoreOf(storeName, store);
  ComPtr<IDispatch> opened, metaStore, view;
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaStore);
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  if (SUCCEEDED(hr)) {
    hr = metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&definition));
  }
  if (SUCCEEDED(hr)) hr = definition->get_Privileges(&view);
  if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&privileges));
  return hr;
}

HRESULT PrivilegeKeys(IKSTableViewCollection* privileges, std::vector<std::u16string>* keys) {
  LONG count = 0;
  HRESULT hr = privileges->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ComPtr<IKSPrivilege> privilege;
    BStr key;
    hr = ItemAt(privileges, i, IID_IKSPrivilege, privilege);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = privilege->get_Name(&key))) keys->emplace_back(key.Get() ? key.Get() : u"");
  }
  std::sort(keys->begin(), keys->end());
  return hr;
}

HRESULT Privileges(const std::u16string& storeName) {
  ComPtr<DKSSection> section;
  ComPtr<IKSTableViewCollection> privileges;
  HRESULT hr = PrivilegeView(storeName, section, privileges);
  std::vector<std::u16string> keys;
  if (SUCCEEDED(hr)) hr = PrivilegeKeys(privileges.Get(), &keys);
  for (const std::u16string& key : keys) std::printf("privilege=%s\n", WideToUtf8(key).c_str());
  std::printf("privileges=%zu\n", keys.size());
  return hr;
}

// The vault's role-based security definition, in a section of its own.
HRESULT SecurityDefinition(const std::u16string& storeName, ComPtr<DKSSection>& section,
                           ComPtr<IKSRoleBasedSecurityDefinition>& definition) {
  ComPtr<DKSDataStore> store;
  HRESULT hr = StoreOf(storeName, store);
  ComPtr<IDispatch> opened, metaStore;
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr)) {
    hr = metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&definition));
  }
  return hr;
}

HRESULT HasPrivileges(const std::u16string& storeName, int count, char** keys) {
  ComPtr<DKSSection> section;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  HRESULT hr = SecurityDefinition(storeName, section, definition);
  for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ComPtr<IKSPrivilege> privilege;
    BStr name, category;
    if (FAILED(definition->GetPrivilege(BStr(Utf8ToWide(keys[i])).Get(), &privilege)) || !privilege) {
      std::printf("%s=0\n", keys[i]);
      continue;
    }
    if (SUCCEEDED(hr = privilege->get_DisplayName(&name))) hr = privilege->get_Category(&category);
    std::printf("%s=1 %s|%s\n", keys[i], WideToUtf8(name.Get() ? name.Get() : u"").c_str(),
                WideToUtf8(category.Get() ? category.Get() : u"").c_str());
  }
  return hr;
}

// The privileges of the keys take the display name and category an older release gave them, committed.
HRESULT AgePrivileges(const std::u16string& storeName, int count, char** keys) {
  ComPtr<DKSSection> section;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  HRESULT hr = SecurityDefinition(storeName, section, definition);
  for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ComPtr<IKSPrivilege> privilege;
    if (SUCCEEDED(hr = definition->GetPrivilege(BStr(Utf8ToWide(keys[i])).Get(), &privilege))) {
      hr = privilege->put_DisplayName(BStr(u"Older Name").Get());
    }
    if (SUCCEEDED(hr)) hr = privilege->put_Category(BStr(u"Older Category").Get());
  }
  definition.Reset();
  return SUCCEEDED(hr) ? section->Commit() : hr;
}

HRESULT VaultSecure(const std::u16string& storeName, const std::string& hex) {
  ComPtr<DKSDataStore> store;
  HRESULT hr = StoreOf(storeName, store);
  ComPtr<IDispatch> opened, metaStore, root;
  ComPtr<DKSSection> section;
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaStore);
  ComPtr<IKSMetaStore2> switches;
  if (SUCCEEDED(hr)) hr = metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches));
  if (SUCCEEDED(hr) && FAILED(hr = switches->put_UseRoleBasedSecurity(VARIANT_FALSE))) std::printf("switch: ");
  if (SUCCEEDED(hr)) hr = section->get_RootObject(&root);
  ComPtr<DKSObjectSecurity> security;
  if (SUCCEEDED(hr)) hr = root->QueryInterface(IID_DKSObjectSecurity, reinterpret_cast<void**>(&security));
  if (FAILED(hr)) return hr;
  VARIANT data = BytesOfHex(hex);
  if (FAILED(hr = security->PutObjectDescriptor(&data))) std::printf("descriptor: ");
  VariantClear(&data);
  security.Reset();
  switches.Reset();
  return SUCCEEDED(hr) ? section->Commit() : hr;
}

// Prints what the server reports; with hold, the call that reports position 1 never returns; the report of position
// cancelAt (when not negative) answers that the caller cancelled.
class PrintedProgress final : public IKSProgress {
 public:
  PrintedProgress(bool hold, long cancelAt) : hold_(hold), cancelAt_(cancelAt) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKSProgress) return E_NOINTERFACE;
    *out = static_cast<IKSProgress*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetTotal(LONG total) override {
    std::printf("total=%d\n", total);
    std::fflush(stdout);
    return S_OK;
  }
  HRESULT SetPosition(LONG position) override {
    std::printf("position=%d\n", position);
    if (hold_ && position == 1) {
      std::printf("holding\n");
      std::fflush(stdout);
      for (;;) pause();
    }
    std::fflush(stdout);
    return position == cancelAt_ ? HRESULT_FROM_WIN32(ERROR_CANCELLED) : S_OK;
  }

 private:
  ~PrintedProgress() = default;
  bool hold_;
  long cancelAt_;
  std::atomic<ULONG> references_{1};
};

HRESULT UpgradeStore(const std::u16string& storeName, const std::string& module, bool hold, long cancelAt) {
  if (!LoadLibraryW(Utf8ToWide(module).c_str())) return E_FAIL;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (FAILED(hr)) return hr;
  PrintedProgress* progress = new PrintedProgress(hold, cancelAt);
  hr = repository->Upgrade(BStr(storeName).Get(), static_cast<IKSProgress*>(progress));
  progress->Release();
  return hr;
}

// ---- Roles for a workflow run (flowroles)

// The privilege named name of the vault, made when the vault has none of that name yet.
HRESULT VaultPrivilege(IKSRoleBasedSecurityDefinition* definition, const char16_t* name, ComPtr<IKSPrivilege>& out) {
  HRESULT hr = definition->GetPrivilege(BStr(name).Get(), &out);
  if (FAILED(hr)) hr = definition->CreatePrivilege(BStr(name).Get(), BStr(name).Get(), &out);
  return hr;
}

// Role-based security for the folder of the document of ID docId: folders become enclosures, and in the document's
// folder the caller holds the role Leads (listing the folder, starting a workflow, changing the assignments), the
// directory's account bob the role Readers (listing it only); committed. Each step printed as "<label>=0x<HRESULT>".
HRESULT FlowRoles(const std::u16string& storeName, const std::u16string& docId) {
  BStr folderId;
  {
    ComPtr<IKSDocumentRepository31> repository;
    ComPtr<IDispatch> found;
    ComPtr<IKSDocument> document;
    BStr path;
    HRESULT hr = OpenStore(storeName, repository);
    if (SUCCEEDED(hr)) hr = repository->GetFSObject(BStr(docId.c_str()).Get(), &found);
    if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document));
    if (SUCCEEDED(hr)) hr = document->get_Path(&path);
    const std::u16string text = path.Get() ? path.Get() : u"";
    if (SUCCEEDED(hr)) hr = repository->PathToID(BStr(text.substr(0, text.find_last_of(u'\\')).c_str()).Get(), &folderId);
    document.Reset();
    found.Reset();
    if (repository) repository->CloseRepository(VARIANT_FALSE);
    if (FAILED(LifeStep("folder", hr))) return hr;
  }
  ComPtr<DKSServer> server;
  ComPtr<DKSDataStore> store;
  ComPtr<DKSSection> section;
  ComPtr<IDispatch> storeFace, opened, metaFace, folder, assignment;
  ComPtr<IKSMetaStore2> metaStore;
  ComPtr<IKSClass> folderClass;
  ComPtr<IKSRoleBasedSecuredClass> secured;
  HRESULT hr = CoCreateInstance(kLocalServer, nullptr, CLSCTX_LOCAL_SERVER, IID_DKSServer,
                                reinterpret_cast<void**>(&server));
  if (SUCCEEDED(hr)) hr = server->GetDataStore(BStr(storeName.c_str()).Get(), &storeFace);
  if (SUCCEEDED(hr)) hr = storeFace->QueryInterface(IID_DKSDataStore, reinterpret_cast<void**>(&store));
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSFolder").Get(), &folderClass);
  if (SUCCEEDED(hr)) {
    hr = folderClass->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured));
  }
  if (SUCCEEDED(hr)) hr = secured->put_IsEnclosure(VARIANT_TRUE);
  if (FAILED(LifeStep("rolebased", hr))) return hr;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  BStr me;
  hr = metaFace->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = section->OpenObject(folderId.Get(), &folder);
  if (SUCCEEDED(hr)) hr = folder->QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure));
  if (SUCCEEDED(hr)) hr = section->get_User(&me);
  if (FAILED(LifeStep("enclosure", hr))) return hr;
  const std::u16string user = me.Get() ? me.Get() : u"";
  const std::u16string bob = user.substr(0, user.find(u'\\') + 1) + u"bob";
  const struct {
    const char16_t* role;
    std::u16string holder;
    bool starts;
  } roles[] = {{u"Leads", user, true}, {u"Readers", bob, false}};
  for (const auto& r : roles) {
    ComPtr<IKSUserRole> role;
    ComPtr<IDispatch> privilegesFace;
    ComPtr<IKSTableViewCollection> privileges;
    hr = definition->CreateUserRole(BStr(r.role).Get(), BStr(r.role).Get(), &role);
    if (SUCCEEDED(hr)) hr = role->get_Privileges(&privilegesFace);
    if (SUCCEEDED(hr)) {
      hr = privilegesFace->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&privileges));
    }
    // Leads also change the folder's assignments: the caller gives bob his role after taking its own.
    for (const char16_t* name :
         {u"_ENCLOSURE_LISTCONTENT", u"_WF_STARTWORKFLOW", u"_DOCUMENT_CREATEWC", u"_PRIVILEGE_CHANGE"}) {
      if (!r.starts && std::u16string_view(name) != u"_ENCLOSURE_LISTCONTENT") break;
      ComPtr<IKSPrivilege> privilege;
      if (SUCCEEDED(hr)) hr = VaultPrivilege(definition.Get(), name, privilege);
      if (SUCCEEDED(hr)) {
        VARIANT item, none;
        item.vt = VT_DISPATCH;
        item.pdispVal = privilege.Get();  // borrowed: an [in] value
        none.vt = VT_ERROR;
        none.scode = DISP_E_PARAMNOTFOUND;
        hr = privileges->Add(item, none, none, none);
      }
    }
    if (SUCCEEDED(hr)) {
      hr = enclosure->AddAssignment(BStr(r.holder.c_str()).Get(), role.Get(), assignment.ReleaseAndGetAddressOf());
    }
    if (FAILED(LifeStep("role", hr))) return hr;
  }
  return LifeStep("commit", section->Commit());
}

// ---- A work area's life through the server (workarea)

// The transition named name among a collection's items, asked for iid. The collection is reached through its
// automation face (Count and Item), which every client can call across the process boundary.
template <class T>
HRESULT NamedItem(IDispatch* collection, const char16_t* name, REFIID iid, ComPtr<T>& out) {
  DISPPARAMS none{};
  VARIANT count;
  VariantInit(&count);
  HRESULT hr = collection->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &count, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  const LONG rows = count.vt == VT_I4 ? count.lVal : 0;
  for (LONG i = 0; i <= rows; ++i) {
    VARIANT index, item;
    index.vt = VT_I4;
    index.lVal = i;
    VariantInit(&item);
    DISPPARAMS arguments{&index, nullptr, 1, 0};
    if (FAILED(collection->Invoke(0, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &arguments, &item, nullptr,
                                  nullptr)) ||
        item.vt != VT_DISPATCH || !item.pdispVal) {
      VariantClear(&item);
      continue;
    }
    ComPtr<IKSWorkPackageTransition> transition;
    BStr itemName;
    if (SUCCEEDED(item.pdispVal->QueryInterface(IID_IKSWorkPackageTransition, reinterpret_cast<void**>(&transition))) &&
        SUCCEEDED(transition->get_Name(&itemName)) && itemName.Get() && std::u16string(itemName.Get()) == name) {
      hr = item.pdispVal->QueryInterface(iid, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
      VariantClear(&item);
      return hr;
    }
    VariantClear(&item);
  }
  return E_INVALIDARG;
}

// A template Project (open -> review by submit, which makes a baseline; review -> closed by finish, which hands the
// documents over); a package of it below the main area, a second one made and removed, and the first moved on by
// submit and finish. Each step printed as "<label>=0x<HRESULT>".
HRESULT WorkArea(const std::u16string& storeName) {
  BStr taskId;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                                    nullptr, 2, nullptr);
  }
  if (FAILED(LifeStep("open", hr))) return hr;
  BStr templateId;
  {
    ComPtr<IDispatch> environmentFace, made;
    ComPtr<IKSEDMEnvironment16> environment;
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->NewWorkPackageTemplate(BStr(u"Project").Get(), &made);
    ComPtr<IKSWorkPackageTemplate> project;
    if (SUCCEEDED(hr)) {
      hr = made->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&project));
    }
    if (FAILED(LifeStep("template", hr))) return hr;
    ComPtr<IKSWorkPackageState> open, review, closed;
    ComPtr<IKSWorkPackageTransition> submit, finish;
    hr = project->put_VaultLevelAllowed(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = project->put_WorkIsolationMode(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = project->NewState(BStr(u"open").Get(), &open);
    if (SUCCEEDED(hr)) hr = open->put_Kind(1);
    if (SUCCEEDED(hr)) hr = project->NewState(BStr(u"review").Get(), &review);
    if (SUCCEEDED(hr)) hr = review->put_Kind(2);
    if (SUCCEEDED(hr)) hr = project->NewState(BStr(u"closed").Get(), &closed);
    if (SUCCEEDED(hr)) hr = closed->put_Kind(3);
    if (FAILED(LifeStep("states", hr))) return hr;
    hr = project->NewTransition(BStr(u"submit").Get(), &submit);
    if (SUCCEEDED(hr)) hr = submit->put_SourceState(open.Get());
    if (SUCCEEDED(hr)) hr = submit->put_TargetState(review.Get());
    if (SUCCEEDED(hr)) hr = submit->put_CreateBaseline(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = project->NewTransition(BStr(u"finish").Get(), &finish);
    if (SUCCEEDED(hr)) hr = finish->put_SourceState(review.Get());
    if (SUCCEEDED(hr)) hr = finish->put_TargetState(closed.Get());
    if (SUCCEEDED(hr)) hr = finish->put_ChangedDocumentsAction(2);
    if (SUCCEEDED(hr)) hr = finish->put_UnchangedDocumentsAction(2);
    if (FAILED(LifeStep("transitions", hr))) return hr;
    if (FAILED(LifeStep("validate", hr = project->Validate()))) return hr;
    if (FAILED(hr = project->get_ID(&templateId))) return hr;
    // Task (todo -> done by complete), allowed below a Project package while it is open: added to the open state's
    // collection from this process.
    ComPtr<IDispatch> taskMade, allowed;
    ComPtr<IKSWorkPackageTemplate> task;
    ComPtr<IKSWorkPackageState> todo, done;
    ComPtr<IKSWorkPackageTransition> complete;
    hr = environment->NewWorkPackageTemplate(BStr(u"Task").Get(), &taskMade);
    if (SUCCEEDED(hr)) hr = taskMade->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&task));
    if (SUCCEEDED(hr)) hr = task->NewState(BStr(u"todo").Get(), &todo);
    if (SUCCEEDED(hr)) hr = todo->put_Kind(1);
    if (SUCCEEDED(hr)) hr = task->NewState(BStr(u"done").Get(), &done);
    if (SUCCEEDED(hr)) hr = done->put_Kind(3);
    if (SUCCEEDED(hr)) hr = task->NewTransition(BStr(u"complete").Get(), &complete);
    if (SUCCEEDED(hr)) hr = complete->put_SourceState(todo.Get());
    if (SUCCEEDED(hr)) hr = complete->put_TargetState(done.Get());
    if (SUCCEEDED(hr)) hr = complete->put_ChangedDocumentsAction(2);
    if (SUCCEEDED(hr)) hr = complete->put_UnchangedDocumentsAction(2);
    if (SUCCEEDED(hr)) hr = task->Validate();
    if (SUCCEEDED(hr)) hr = task->get_ID(&taskId);
    if (FAILED(LifeStep("task", hr))) return hr;
    ComPtr<IKSTableViewCollection> allowedList;
    hr = open->get_AllowedTemplates(&allowed);
    if (SUCCEEDED(hr)) {
      hr = allowed->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&allowedList));
    }
    if (SUCCEEDED(hr)) {
      VARIANT item, none;
      item.vt = VT_DISPATCH;
      item.pdispVal = taskMade.Get();  // borrowed: an [in] value
      none.vt = VT_ERROR;
      none.scode = DISP_E_PARAMNOTFOUND;
      hr = allowedList->Add(item, none, none, none);
    }
    if (FAILED(LifeStep("allow", hr))) return hr;
  }
  if (FAILED(hr = CommitAndReopen(repository.Get(), "committemplate"))) return hr;
  ComPtr<IDispatch> templateFace, packageFace, subFace;
  {
    ComPtr<IDispatch> environmentFace;
    ComPtr<IKSEDMEnvironment16> environment;
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->GetWorkPackageTemplateByID(templateId.Get(), &templateFace);
    if (FAILED(LifeStep("bytemplate", hr))) return hr;
  }
  if (FAILED(LifeStep("package", hr = repository->NewSubWorkPackage(templateFace.Get(), &packageFace)))) return hr;
  ComPtr<IKSWorkPackage4> package;
  if (FAILED(hr = packageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package)))) return hr;
  BStr packageName;
  if (SUCCEEDED(package->get_DisplayName(&packageName))) std::printf("packagename=%s\n", WideToUtf8(packageName.Get()).c_str());
  // A second package of the main area, made and (once committed) removed again.
  if (FAILED(LifeStep("sub", hr = repository->NewSubWorkPackage(templateFace.Get(), &subFace)))) return hr;
  BStr packageId, subId;
  ComPtr<IKSWorkPackage4> sub;
  if (FAILED(hr = subFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&sub)))) return hr;
  if (FAILED(hr = package->get_ID(&packageId)) || FAILED(hr = sub->get_ID(&subId))) return hr;
  sub.Reset();
  subFace.Reset();
  package.Reset();
  packageFace.Reset();
  templateFace.Reset();
  if (FAILED(hr = CommitAndReopen(repository.Get(), "commitpackages"))) return hr;
  hr = repository->GetSubWorkPackage(subId.Get(), &subFace);
  if (FAILED(LifeStep("bysub", hr))) return hr;
  hr = repository->RemoveSubWorkPackage(subFace.Get());
  subFace.Reset();
  if (FAILED(LifeStep("removesub", hr))) return hr;
  hr = repository->GetSubWorkPackage(packageId.Get(), &packageFace);
  if (SUCCEEDED(hr)) hr = packageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package));
  if (FAILED(LifeStep("bypackage", hr))) return hr;
  // A Task package below the open Project package, made and (once committed) removed again.
  {
    ComPtr<IDispatch> environmentFace, taskFace, subPackageFace;
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSWorkPackage4> subPackage;
    BStr subPackageId;
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->GetWorkPackageTemplateByID(taskId.Get(), &taskFace);
    if (SUCCEEDED(hr)) hr = package->NewSubWorkPackage(taskFace.Get(), &subPackageFace);
    if (SUCCEEDED(hr)) {
      hr = subPackageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&subPackage));
    }
    if (SUCCEEDED(hr)) hr = subPackage->get_ID(&subPackageId);
    if (FAILED(LifeStep("subpackage", hr))) return hr;
    subPackage.Reset();
    subPackageFace.Reset();
    taskFace.Reset();
    environment.Reset();
    environmentFace.Reset();
    package.Reset();
    packageFace.Reset();
    if (FAILED(hr = CommitAndReopen(repository.Get(), "commitsubpackage"))) return hr;
    hr = repository->GetSubWorkPackage(packageId.Get(), &packageFace);
    if (SUCCEEDED(hr)) hr = packageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package));
    if (SUCCEEDED(hr)) hr = package->GetSubWorkPackage(subPackageId.Get(), &subPackageFace);
    if (FAILED(LifeStep("bysubpackage", hr))) return hr;
    hr = package->RemoveSubWorkPackage(subPackageFace.Get());
    subPackageFace.Reset();
    if (FAILED(LifeStep("removesubpackage", hr))) return hr;
    ComPtr<IDispatch> left;
    if (FAILED(hr = package->get_SubWorkPackages(&left))) return LifeStep("subpackages", hr);
    std::printf("subpackages=%ld\n", long(RowsOf(left.Get())));
  }
  {
    ComPtr<IDispatch> settings, transitions, baseline, target;
    ComPtr<IKSWorkPackageTemplate> view;
    ComPtr<IDispatch> submit;
    hr = package->get_TemplateSettings(&settings);
    if (SUCCEEDED(hr)) hr = settings->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&view));
    if (SUCCEEDED(hr)) hr = view->get_Transitions(&transitions);
    if (SUCCEEDED(hr)) hr = NamedItem(transitions.Get(), u"submit", IID_IDispatch, submit);
    if (FAILED(LifeStep("owncopy", hr))) return hr;
    hr = package->ChangeState(submit.Get(), &baseline, &target);
    if (FAILED(LifeStep("submit", hr))) return hr;
    ComPtr<IDispatch> finish, none1, none2;
    hr = NamedItem(transitions.Get(), u"finish", IID_IDispatch, finish);
    if (SUCCEEDED(hr)) hr = package->ChangeState(finish.Get(), &none1, &none2);
    if (FAILED(LifeStep("finish", hr))) return hr;
    ComPtr<IKSBaseline> made;
    BStr name;
    if (baseline && SUCCEEDED(baseline->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&made))) &&
        SUCCEEDED(made->get_DisplayName(&name))) {
      std::printf("baseline=%s\n", WideToUtf8(name.Get()).c_str());
    }
  }
  package.Reset();
  packageFace.Reset();
  templateFace.Reset();
  return LifeStep("close", Closed(repository.Get(), VARIANT_TRUE, "close"));
}

// ---- A waiting list through the server (queue)

// In the caller's own context: a folder Queue with the documents Machine (the list's owner), First and Second; the
// owner's waiting list takes First, then Second, and hands them out in that order. Each step as
// "<label>=0x<HRESULT>", the order as "position=<First's> <Second's>" and "taken=<name>".
HRESULT Queue(const std::u16string& storeName) {
  BStr typeId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (FAILED(LifeStep("type", hr))) return hr;
  ComPtr<IKSDocumentRepository31> repository;
  if (FAILED(hr = OpenInOwnContext(storeName, repository))) return hr;
  {
    ComPtr<IDispatch> environmentFace, type, rootObject, listFace, taken;
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSFolder> root, queue;
    // Machine, First and Second.
    ComPtr<IKSDocument> documents[3];
    const char16_t* names[] = {u"Machine", u"First", u"Second"};
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId.Get(), &type);
    if (SUCCEEDED(hr)) hr = repository->get_Root(&rootObject);
    if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
    if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(u"Queue").Get(), &queue);
    for (int i = 0; i < 3; ++i) {
      if (SUCCEEDED(hr)) hr = queue->NewDocument(type.Get(), nullptr, &documents[i]);
      if (SUCCEEDED(hr)) hr = documents[i]->put_DisplayName(BStr(names[i]).Get());
    }
    if (FAILED(LifeStep("documents", hr))) return hr;
    // Committed first: a list is kept on stored documents.
    for (ComPtr<IKSDocument>& document : documents) document.Reset();
    queue.Reset();
    root.Reset();
    rootObject.Reset();
    type.Reset();
    environment.Reset();
    environmentFace.Reset();
    if (FAILED(hr = CommitAndReopen(repository.Get(), "commitdocuments"))) return hr;
    for (int i = 0; i < 3 && SUCCEEDED(hr); ++i) {
      hr = LifeObject(repository.Get(), u"\\Queue\\" + std::u16string(names[i]), IID_IKSDocument, documents[i]);
    }
    if (FAILED(LifeStep("found", hr))) return hr;
    // Only released documents wait.
    if (FAILED(hr = Release(documents[1].Get(), "releasefirst"))) return hr;
    if (FAILED(hr = Release(documents[2].Get(), "releasesecond"))) return hr;
    ComPtr<IKSWaitingList> list;
    hr = documents[0]->CreateWaitingList(&listFace);
    if (SUCCEEDED(hr)) hr = listFace->QueryInterface(IID_IKSWaitingList, reinterpret_cast<void**>(&list));
    if (SUCCEEDED(hr)) hr = list->Add(documents[1].Get());
    if (SUCCEEDED(hr)) hr = list->Add(documents[2].Get());
    if (FAILED(LifeStep("waiting", hr))) return hr;
    LONG positions[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      BStr id;
      VARIANT key;
      key.vt = VT_BSTR;
      if (SUCCEEDED(hr)) hr = documents[i + 1]->get_ID(&id);
      key.bstrVal = id.Get();  // borrowed: an [in] value
      if (SUCCEEDED(hr)) hr = list->PositionOf(key, &positions[i]);
    }
    if (FAILED(LifeStep("positions", hr))) return hr;
    std::printf("position=%ld %ld\n", static_cast<long>(positions[0]), static_cast<long>(positions[1]));
    ComPtr<IKSDocument> next;
    BStr name;
    hr = list->TakeFirst(&taken);
    if (SUCCEEDED(hr)) hr = taken->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&next));
    if (SUCCEEDED(hr)) hr = next->get_DisplayName(&name);
    if (FAILED(LifeStep("take", hr))) return hr;
    std::printf("taken=%s\n", WideToUtf8(name.Get()).c_str());
  }
  return LifeStep("close", Closed(repository.Get(), VARIANT_TRUE, "close"));
}

// ---- Working inside a work package (inpackage)

// A text VARIANT the caller clears.
VARIANT TextVariant(const char16_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(text);
  return value;
}

// Opens a new repository of the store inside the work package named by workPackage (a path text or an object), in
// the account's own work list there.
HRESULT OpenInPackage(const std::u16string& storeName, VARIANT* workPackage,
                      ComPtr<IKSDocumentRepository31>& repository) {
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  VARIANT none;
  VariantInit(&none);
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepositoryEx(BStr(storeName.c_str()).Get(), BStr(u"").Get(), &none, workPackage,
                                      VARIANT_TRUE, nullptr, 2, nullptr);
  }
  return hr;
}

// Prints "<label>=same" when the repository works in the package of ID id, else "<label>=other".
HRESULT PrintCurrentPackage(IKSDocumentRepository31* repository, const BStr& id, const char* label) {
  ComPtr<IDispatch> current;
  ComPtr<IKSWorkPackage4> package;
  BStr currentId;
  HRESULT hr = repository->get_CurrentWorkPackage(&current);
  if (SUCCEEDED(hr) && !current) hr = S_FALSE;
  if (hr == S_OK) hr = current->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package));
  if (hr == S_OK) hr = package->get_ID(&currentId);
  const bool same = hr == S_OK && currentId.Get() && id.Get() && std::u16string(currentId.Get()) == id.Get();
  std::printf("%s=%s\n", label, same ? "same" : "other");
  return FAILED(hr) ? hr : S_OK;
}

// A template Plain (open -> closed by finish, which hands the changed documents over) with work isolation and a
// package of it below the main area; *packageId its ID text. Steps "template" and "package" printed.
HRESULT NewPlainPackage(IKSDocumentRepository31* main, BSTR* packageId) {
  ComPtr<IDispatch> environmentFace, made, packageFace;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IKSWorkPackageTemplate> plain;
  ComPtr<IKSWorkPackageState> open, closed;
  ComPtr<IKSWorkPackageTransition> finish;
  HRESULT hr = main->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->NewWorkPackageTemplate(BStr(u"Plain").Get(), &made);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&plain));
  if (SUCCEEDED(hr)) hr = plain->put_VaultLevelAllowed(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = plain->put_WorkIsolationMode(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = plain->NewState(BStr(u"open").Get(), &open);
  if (SUCCEEDED(hr)) hr = open->put_Kind(1);
  if (SUCCEEDED(hr)) hr = plain->NewState(BStr(u"closed").Get(), &closed);
  if (SUCCEEDED(hr)) hr = closed->put_Kind(3);
  if (SUCCEEDED(hr)) hr = plain->NewTransition(BStr(u"finish").Get(), &finish);
  if (SUCCEEDED(hr)) hr = finish->put_SourceState(open.Get());
  if (SUCCEEDED(hr)) hr = finish->put_TargetState(closed.Get());
  if (SUCCEEDED(hr)) hr = finish->put_ChangedDocumentsAction(2);
  if (SUCCEEDED(hr)) hr = finish->put_UnchangedDocumentsAction(2);
  if (SUCCEEDED(hr)) hr = plain->Validate();
  if (FAILED(LifeStep("template", hr))) return hr;
  hr = main->NewSubWorkPackage(made.Get(), &packageFace);
  ComPtr<IKSWorkPackage4> package;
  if (SUCCEEDED(hr)) hr = packageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package));
  if (SUCCEEDED(hr)) hr = package->get_ID(packageId);
  return LifeStep("package", hr);
}

// A new document named name of the type typeId in a new folder folderName below the repository's root folder.
HRESULT NewDocumentIn(IKSDocumentRepository31* repository, const BStr& typeId, const char16_t* folderName,
                      const char16_t* name, ComPtr<IKSDocument>* made = nullptr) {
  ComPtr<IDispatch> environmentFace, type, rootObject;
  ComPtr<IKSEDMEnvironment16> environment;
  ComPtr<IKSFolder> root, folder;
  ComPtr<IKSDocument> document;
  HRESULT hr = repository->get_Environment(&environmentFace);
  if (SUCCEEDED(hr)) {
    hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
  }
  if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId.Get(), &type);
  if (SUCCEEDED(hr)) hr = repository->get_Root(&rootObject);
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(folderName).Get(), &folder);
  if (SUCCEEDED(hr)) hr = folder->NewDocument(type.Get(), nullptr, &document);
  if (SUCCEEDED(hr)) hr = document->put_DisplayName(BStr(name).Get());
  if (SUCCEEDED(hr) && made) *made = document;
  return hr;
}

// Prints "<label>=<rows>" for the document table of the context of ID text id that call (GetContextDocuments or
// GetContextResult) hands out, "<label>=none" for no table.
template <class Call>
HRESULT PrintContextRows(const char* label, Call call) {
  ComPtr<IDispatch> table;
  HRESULT hr = call(&table);
  if (FAILED(hr)) return LifeStep(label, hr);
  if (!table) {
    std::printf("%s=none\n", label);
    return S_OK;
  }
  std::printf("%s=%ld\n", label, long(RowsOf(table.Get())));
  return S_OK;
}

// A search over every context from the main area: a document of the main area, a work package (isolating) with a
// document made in the account's work list there. The result's contexts and, per context in the order of the
// selected contexts' table, its own documents and its result; a context that is no context of the vault.
HRESULT MultiContext(const std::u16string& storeName) {
  BStr typeId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (FAILED(LifeStep("type", hr))) return hr;
  ComPtr<IKSDocumentRepository31> main;
  if (FAILED(LifeStep("open", hr = OpenStore(storeName, main)))) return hr;
  BStr packageId;
  if (FAILED(hr = NewPlainPackage(main.Get(), &packageId))) return hr;
  if (FAILED(LifeStep("outside", hr = NewDocumentIn(main.Get(), typeId, u"Outside", u"Notice")))) return hr;
  if (FAILED(hr = CommitAndReopen(main.Get(), "commitmain"))) return hr;
  {
    ComPtr<IKSDocumentRepository31> inside;
    VARIANT path = TextVariant(packageId.Get());
    hr = OpenInPackage(storeName, &path, inside);
    VariantClear(&path);
    if (FAILED(LifeStep("inpackage", hr))) return hr;
    if (FAILED(LifeStep("inside", hr = NewDocumentIn(inside.Get(), typeId, u"Inside", u"Plan")))) return hr;
    if (FAILED(hr = Closed(inside.Get(), VARIANT_TRUE, "commitinside"))) return LifeStep("commitinside", hr);
  }
  if (FAILED(hr = main->ReOpen(VARIANT_FALSE))) return LifeStep("reopen", hr);
  ComPtr<IDispatch> query, resultFace, selected;
  ComPtr<IKSMultiContextQueryResult2> result;
  if (FAILED(LifeStep("query", hr = main->NewSearchQuery(&query)))) return hr;
  hr = main->ExecuteMultiContextQuery2(query.Get(), BStr(u"").Get(), 1, 0, nullptr, -1, &resultFace);
  if (SUCCEEDED(hr)) {
    hr = resultFace->QueryInterface(IID_IKSMultiContextQueryResult2, reinterpret_cast<void**>(&result));
  }
  if (FAILED(LifeStep("search", hr))) return hr;
  if (FAILED(LifeStep("selected", hr = result->get_SelectedContexts(&selected)))) return hr;
  ComPtr<IKSTableView2> contexts;
  if (FAILED(hr = selected->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&contexts)))) return hr;
  LONG count = 0;
  if (FAILED(hr = contexts->get_RowCount(&count))) return LifeStep("count", hr);
  std::printf("contexts=%ld\n", long(count));
  for (LONG row = 0; row < count; ++row) {
    GUID id{};
    if (FAILED(hr = contexts->GetRowId(row, &id))) return LifeStep("rowid", hr);
    BStr idText(CvGuidToString(id).c_str());
    PrintContextRows("documents", [&](IDispatch** table) { return result->GetContextDocuments(idText.Get(), table); });
    PrintContextRows("result", [&](IDispatch** table) { return result->GetContextResult(idText.Get(), table); });
  }
  PrintContextRows("unknown", [&](IDispatch** table) {
    return result->GetContextDocuments(BStr(u"{00000000-0000-0000-0000-000000000001}").Get(), table);
  });
  result.Reset();
  resultFace.Reset();
  selected.Reset();
  contexts.Reset();
  query.Reset();
  return LifeStep("close", main->CloseRepository(VARIANT_FALSE));
}

// The document's content set to text.
HRESULT WriteContent(IKSDocument* document, const std::string& text) {
  ComPtr<IStream> stream;
  HRESULT hr = ContentStream(document, 2, stream);
  ULONG done = 0;
  if (SUCCEEDED(hr)) hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &done);
  if (SUCCEEDED(hr) && done != text.size()) hr = STG_E_WRITEFAULT;
  return hr;
}

// The recovery log of a vault with a document in the main area (\Outside\Notice, content "notice") and one made
// in the account's work list of a work package (\Inside\Plan, content "plan"), written by the main area's
// repository into logPath.
HRESULT ContextsLog(const std::u16string& storeName, const std::u16string& logPath) {
  BStr typeId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (FAILED(LifeStep("type", hr))) return hr;
  ComPtr<IKSDocumentRepository31> main;
  if (FAILED(LifeStep("open", hr = OpenStore(storeName, main)))) return hr;
  BStr packageId;
  if (FAILED(hr = NewPlainPackage(main.Get(), &packageId))) return hr;
  {
    ComPtr<IKSDocument> notice;
    hr = NewDocumentIn(main.Get(), typeId, u"Outside", u"Notice", std::addressof(notice));
    if (SUCCEEDED(hr)) hr = WriteContent(notice.Get(), "notice");
    if (FAILED(LifeStep("outside", hr))) return hr;
  }
  if (FAILED(hr = CommitAndReopen(main.Get(), "commitmain"))) return hr;
  {
    ComPtr<IKSDocumentRepository31> inside;
    VARIANT path = TextVariant(packageId.Get());
    hr = OpenInPackage(storeName, &path, inside);
    VariantClear(&path);
    if (FAILED(LifeStep("inpackage", hr))) return hr;
    ComPtr<IKSDocument> plan;
    hr = NewDocumentIn(inside.Get(), typeId, u"Inside", u"Plan", std::addressof(plan));
    if (SUCCEEDED(hr)) hr = WriteContent(plan.Get(), "plan");
    if (FAILED(LifeStep("inside", hr))) return hr;
    plan.Reset();
    if (FAILED(hr = Closed(inside.Get(), VARIANT_TRUE, "commitinside"))) return LifeStep("commitinside", hr);
  }
  if (FAILED(hr = main->ReOpen(VARIANT_FALSE))) return LifeStep("reopen", hr);
  if (FAILED(LifeStep("log", hr = main->CreateRecoveryLogFile(BStr(logPath.c_str()).Get())))) return hr;
  return LifeStep("close", main->CloseRepository(VARIANT_FALSE));
}

// ---- A package's work seen by other accounts (packagework)

// The transition named name of the own state machine of the package of ID packageId, a package of main's main area.
HRESULT PackageTransition(IKSDocumentRepository31* main, const BStr& packageId, const char16_t* name,
                          ComPtr<IKSWorkPackage4>& package, ComPtr<IDispatch>& transition) {
  ComPtr<IDispatch> packageFace, settings, transitions;
  ComPtr<IKSWorkPackageTemplate> view;
  HRESULT hr = main->GetSubWorkPackage(packageId.Get(), &packageFace);
  if (SUCCEEDED(hr)) hr = packageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package));
  if (SUCCEEDED(hr)) hr = package->get_TemplateSettings(&settings);
  if (SUCCEEDED(hr)) hr = settings->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&view));
  if (SUCCEEDED(hr)) hr = view->get_Transitions(&transitions);
  if (SUCCEEDED(hr)) hr = NamedItem(transitions.Get(), name, IID_IDispatch, transition);
  return hr;
}

// make <finish>: a Plain package whose own finish takes the security data finish (hex digits of a self-relative
// descriptor), with the released document
// \Inside\Plan made in it, committed; its IDs printed as "packageid=" and "documentid=". see <document>: whether
// the main area finds the document ("sees="). finish <package>: the package's finish, committed ("finish=").
HRESULT PackageWork(const std::u16string& storeName, const std::string& step, const std::string& argument,
                    const std::string& finishSecurity) {
  const std::u16string id = Utf8ToWide(argument);
  ComPtr<IKSDocumentRepository31> main;
  HRESULT hr = S_OK;
  if (step == "make") {
    BStr typeId, packageId, documentId;
    if (FAILED(hr = SeedDocumentType(storeName, &typeId))) return LifeStep("type", hr);
    if (FAILED(LifeStep("open", hr = OpenStore(storeName, main)))) return hr;
    if (FAILED(hr = NewPlainPackage(main.Get(), &packageId))) return hr;
    {
      ComPtr<IKSWorkPackage4> package;
      ComPtr<IDispatch> finish;
      ComPtr<IKSWorkPackageTransition> typed;
      hr = PackageTransition(main.Get(), packageId, u"finish", package, finish);
      if (SUCCEEDED(hr)) hr = finish->QueryInterface(IID_IKSWorkPackageTransition, reinterpret_cast<void**>(&typed));
      VARIANT data = BytesOfHex(finishSecurity);
      if (SUCCEEDED(hr)) hr = typed->put_SecurityData(data);
      VariantClear(&data);
      if (FAILED(LifeStep("secure", hr))) return hr;
    }
    if (FAILED(hr = Closed(main.Get(), VARIANT_TRUE, "commitpackage"))) return LifeStep("commitpackage", hr);
    ComPtr<IKSDocumentRepository31> inside;
    VARIANT path = TextVariant(packageId.Get());
    hr = OpenInPackage(storeName, &path, inside);
    VariantClear(&path);
    if (FAILED(LifeStep("inpackage", hr))) return hr;
    if (FAILED(LifeStep("document", hr = NewDocumentIn(inside.Get(), typeId, u"Inside", u"Plan")))) return hr;
    if (FAILED(hr = CommitAndReopen(inside.Get(), "commitinside"))) return hr;
    ComPtr<IKSDocument> plan;
    if (FAILED(hr = LifeObject(inside.Get(), u"\\Inside\\Plan", IID_IKSDocument, plan))) return LifeStep("plan", hr);
    if (FAILED(hr = Release(plan.Get(), "release"))) return hr;
    if (FAILED(hr = plan->get_ID(&documentId))) return LifeStep("documentid", hr);
    plan.Reset();
    if (FAILED(hr = Closed(inside.Get(), VARIANT_TRUE, "commitrelease"))) return LifeStep("commitrelease", hr);
    std::printf("packageid=%s\ndocumentid=%s\n", WideToUtf8(packageId.Get()).c_str(),
                WideToUtf8(documentId.Get()).c_str());
    return S_OK;
  }
  if (FAILED(LifeStep("open", hr = OpenStore(storeName, main)))) return hr;
  if (step == "see") {
    ComPtr<IDispatch> found;
    hr = LifeStep("sees", main->GetFSObject(BStr(id.c_str()).Get(), &found));
  } else if (step == "finish") {
    ComPtr<IKSWorkPackage4> package;
    ComPtr<IDispatch> finish, none1, none2;
    hr = PackageTransition(main.Get(), BStr(id.c_str()), u"finish", package, finish);
    if (SUCCEEDED(hr)) hr = package->ChangeState(finish.Get(), &none1, &none2);
    LifeStep("finish", hr);
  } else {
    hr = E_INVALIDARG;
  }
  const HRESULT closed = Closed(main.Get(), SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE, "close");
  return FAILED(hr) ? hr : LifeStep("close", closed);
}

// A template Plain (open -> closed by finish, which hands the changed documents over) with work isolation; a
// package of it; a repository opened in the package by its ID text and one by the package object; a document made
// inside it, looked for from the main area before and after finish; unknown packages refused.
HRESULT InPackage(const std::u16string& storeName) {
  BStr typeId;
  HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (FAILED(LifeStep("type", hr))) return hr;
  ComPtr<IKSDocumentRepository31> main;
  hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                        reinterpret_cast<void**>(&main));
  if (SUCCEEDED(hr)) {
    hr = main->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                              nullptr, 2, nullptr);
  }
  if (FAILED(LifeStep("open", hr))) return hr;
  BStr packageId;
  if (FAILED(hr = NewPlainPackage(main.Get(), &packageId))) return hr;
  if (FAILED(hr = CommitAndReopen(main.Get(), "commitpackage"))) return hr;
  // By the package's ID text.
  ComPtr<IKSDocumentRepository31> inside;
  VARIANT path = TextVariant(packageId.Get());
  hr = OpenInPackage(storeName, &path, inside);
  VariantClear(&path);
  if (FAILED(LifeStep("bypath", hr))) return hr;
  if (FAILED(hr = PrintCurrentPackage(inside.Get(), packageId, "current"))) return hr;
  {
    ComPtr<IDispatch> environmentFace, type, rootObject;
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSFolder> root, folder;
    ComPtr<IKSDocument> document;
    hr = inside->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId.Get(), &type);
    if (SUCCEEDED(hr)) hr = inside->get_Root(&rootObject);
    if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
    if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(u"Inside").Get(), &folder);
    if (SUCCEEDED(hr)) hr = folder->NewDocument(type.Get(), nullptr, &document);
    if (SUCCEEDED(hr)) hr = document->put_DisplayName(BStr(u"Plan").Get());
    if (FAILED(LifeStep("document", hr))) return hr;
  }
  if (FAILED(hr = CommitAndReopen(inside.Get(), "commitinside"))) return hr;
  if (FAILED(hr = PrintCurrentPackage(inside.Get(), packageId, "reopened"))) return hr;
  ComPtr<IKSDocument> seen;
  LifeStep("insidesees", LifeObject(inside.Get(), u"\\Inside\\Plan", IID_IKSDocument, seen));
  // The main area is asked for the document by its ID: the folder made in the package is the package's too.
  BStr documentId;
  if (FAILED(LifeStep("documentid", hr = inside->PathToID(BStr(u"\\Inside\\Plan").Get(), &documentId)))) return hr;
  const auto mainSeesDocument = [&](const char* label) {
    ComPtr<IDispatch> found;
    LifeStep(label, main->GetFSObject(documentId.Get(), &found));
  };
  if (FAILED(hr = main->ReOpen(VARIANT_FALSE))) return LifeStep("mainreopen", hr);
  mainSeesDocument("mainsees");
  // Released from the work list to the package: still the package's own.
  if (FAILED(hr = Release(seen.Get(), "release"))) return hr;
  seen.Reset();
  if (FAILED(hr = CommitAndReopen(inside.Get(), "commitrelease"))) return hr;
  if (FAILED(hr = main->ReOpen(VARIANT_FALSE))) return LifeStep("mainreopen", hr);
  mainSeesDocument("mainseesreleased");
  // By the package object, which the main repository hands out.
  ComPtr<IDispatch> packageFace;
  if (FAILED(LifeStep("bypackage", hr = main->GetSubWorkPackage(packageId.Get(), &packageFace)))) return hr;
  {
    ComPtr<IKSDocumentRepository31> second;
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    object.pdispVal = packageFace.Get();
    if (FAILED(LifeStep("byobject", hr = OpenInPackage(storeName, &object, second)))) return hr;
    if (FAILED(hr = PrintCurrentPackage(second.Get(), packageId, "objectcurrent"))) return hr;
    second->CloseRepository(VARIANT_FALSE);
  }
  // The package hands its documents over when it finishes, with no one working in it.
  if (FAILED(hr = Closed(inside.Get(), VARIANT_FALSE, "inside"))) return LifeStep("closeinside", hr);
  {
    ComPtr<IKSWorkPackage4> package;
    ComPtr<IDispatch> settings, transitions, finish, none1, none2;
    ComPtr<IKSWorkPackageTemplate> view;
    hr = packageFace->QueryInterface(IID_IKSWorkPackage4, reinterpret_cast<void**>(&package));
    if (SUCCEEDED(hr)) hr = package->get_TemplateSettings(&settings);
    if (SUCCEEDED(hr)) hr = settings->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&view));
    if (SUCCEEDED(hr)) hr = view->get_Transitions(&transitions);
    if (SUCCEEDED(hr)) hr = NamedItem(transitions.Get(), u"finish", IID_IDispatch, finish);
    if (SUCCEEDED(hr)) hr = package->ChangeState(finish.Get(), &none1, &none2);
    if (FAILED(LifeStep("finish", hr))) return hr;
  }
  packageFace.Reset();
  if (FAILED(hr = CommitAndReopen(main.Get(), "commitfinish"))) return hr;
  mainSeesDocument("mainseesafter");
  // Unknown packages: by an ID no package has, and by a name none has.
  for (const auto& [label, text] : {std::pair{"unknownid", u"{0A1B2C3D-0000-4000-8000-000000000001}"},
                                    std::pair{"unknownname", u"NoSuchPackage"}}) {
    ComPtr<IKSDocumentRepository31> refused;
    VARIANT unknown = TextVariant(text);
    hr = OpenInPackage(storeName, &unknown, refused);
    VariantClear(&unknown);
    VARIANT_BOOL open = VARIANT_TRUE;
    if (refused) refused->get_IsOpen(&open);
    LifeStep(label, hr);
    std::printf("%sopen=%d\n", label, open ? 1 : 0);
  }
  return LifeStep("close", main->CloseRepository(VARIANT_FALSE));
}

// ---- Opening the vault at a baseline (atbaseline)

// Opens a new repository of the store at moment (a baseline's reference text or object).
HRESULT OpenAtBaseline(const std::u16string& storeName, VARIANT* moment, ComPtr<IKSDocumentRepository31>& repository) {
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository));
  VARIANT none;
  VariantInit(&none);
  if (SUCCEEDED(hr)) {
    hr = repository->OpenRepositoryEx(BStr(storeName.c_str()).Get(), BStr(u"").Get(), moment, &none,
                                      VARIANT_FALSE, nullptr, 2, nullptr);
  }
  return hr;
}

// A baseline made and committed, then a folder \Later; the vault opened at the baseline by its reference text and
// by the baseline object (its moment, and whether \Later is found); references no baseline has refused.
HRESULT AtBaseline(const std::u16string& storeName) {
  ComPtr<IKSDocumentRepository31> main;
  HRESULT hr = CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSDocumentRepository31,
                                reinterpret_cast<void**>(&main));
  if (SUCCEEDED(hr)) {
    hr = main->OpenRepository(BStr(storeName.c_str()).Get(), BStr(u"").Get(), nullptr, nullptr, VARIANT_FALSE,
                              nullptr, 2, nullptr);
  }
  if (FAILED(LifeStep("open", hr))) return hr;
  BStr baselineId;
  DATE baselineMoment = 0;
  {
    ComPtr<IDispatch> made;
    ComPtr<IKSBaseline> baseline;
    hr = main->NewBaseline(&made);
    if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IKSBaseline, reinterpret_cast<void**>(&baseline));
    if (SUCCEEDED(hr)) hr = baseline->get_ID(&baselineId);
    if (SUCCEEDED(hr)) hr = baseline->get_MomentDate(&baselineMoment);
    if (FAILED(LifeStep("baseline", hr))) return hr;
  }
  if (FAILED(hr = CommitAndReopen(main.Get(), "commitbaseline"))) return hr;
  {
    ComPtr<IDispatch> rootObject;
    ComPtr<IKSFolder> root, later;
    hr = main->get_Root(&rootObject);
    if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
    if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(u"Later").Get(), &later);
    if (FAILED(LifeStep("later", hr))) return hr;
  }
  if (FAILED(hr = CommitAndReopen(main.Get(), "commitlater"))) return hr;
  const auto findLater = [](IKSDocumentRepository31* repository, const char* label) {
    BStr id;
    LifeStep(label, repository->PathToID(BStr(u"\\Later").Get(), &id));
  };
  findLater(main.Get(), "mainlater");
  ComPtr<IDispatch> baselineObject;
  if (FAILED(LifeStep("getbaseline", hr = main->GetBaseline(baselineId.Get(), &baselineObject)))) return hr;
  VARIANT byText = TextVariant(baselineId.Get()), byObject;
  VariantInit(&byObject);
  byObject.vt = VT_DISPATCH;
  byObject.pdispVal = baselineObject.Get();  // borrowed
  for (const auto& [label, moment] : {std::pair{"bytext", &byText}, std::pair{"byobject", &byObject}}) {
    ComPtr<IKSDocumentRepository31> past;
    hr = OpenAtBaseline(storeName, moment, past);
    if (FAILED(LifeStep(label, hr))) break;
    DATE opened = 0;
    hr = past->get_MomentDate(&opened);
    std::printf("%smoment=%s\n", label, SUCCEEDED(hr) && opened == baselineMoment ? "same" : "other");
    findLater(past.Get(), (std::string(label) + "later").c_str());
    LifeStep((std::string(label) + "close").c_str(), past->CloseRepository(VARIANT_FALSE));
  }
  VariantClear(&byText);
  if (FAILED(hr)) return hr;
  baselineObject.Reset();
  // A reference no object has, and a text that is no reference.
  for (const auto& [label, text] : {std::pair{"unknownid", u"{0A1B2C3D-0000-4000-8000-000000000002}"},
                                    std::pair{"notareference", u"Release 1"}}) {
    ComPtr<IKSDocumentRepository31> refused;
    VARIANT unknown = TextVariant(text);
    hr = OpenAtBaseline(storeName, &unknown, refused);
    VariantClear(&unknown);
    VARIANT_BOOL open = VARIANT_TRUE;
    if (refused) refused->get_IsOpen(&open);
    LifeStep(label, hr);
    std::printf("%sopen=%d\n", label, open ? 1 : 0);
  }
  return LifeStep("close", main->CloseRepository(VARIANT_FALSE));
}

// ---- A document type's numbering script, through the server (numbering)

// The type's stored script, as "<label>=<its length>" (0: none stored).
HRESULT PrintStoredScript(IKSDocumentType15* type, const char* label) {
  BStr stored;
  const HRESULT hr = type->get_VersioningScript(&stored);
  if (SUCCEEDED(hr)) std::printf("%s=%zu\n", label, stored.Get() ? std::u16string(stored.Get()).size() : size_t{0});
  return hr;
}

// A new document type named name, made through the environment and numbered by script. A refused script is
// reported ("script=") with the type's stored script ("stored=") as it was, and nothing is committed. Otherwise a
// document of the type, named name, is made in the root folder and released, then revised revisions times: each
// revision a working copy ("workingN=", its number the script's) released ("revisionN="), committed after each
// step. A revision the script fails is reported and given up; the document is then read again as the vault holds it
// ("after=").
HRESULT Numbering(const std::u16string& storeName, const std::u16string& script, int revisions,
                  const std::u16string& name) {
  const std::u16string path = u"\\" + name;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  {
    ComPtr<IDispatch> environmentFace, typeFace, rootObject;
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSDocumentType15> type;
    ComPtr<IKSFolder> root;
    ComPtr<IKSDocument> document;
    hr = repository->get_Environment(&environmentFace);
    if (SUCCEEDED(hr)) {
      hr = environmentFace->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment));
    }
    if (SUCCEEDED(hr)) hr = environment->NewDocumentType(BStr(name.c_str()).Get(), &typeFace);
    if (SUCCEEDED(hr)) hr = typeFace->QueryInterface(IID_IKSDocumentType15, reinterpret_cast<void**>(&type));
    if (FAILED(LifeStep("type", hr))) return hr;
    if (FAILED(LifeStep("script", hr = type->put_VersioningScript(BStr(script.c_str()).Get())))) {
      PrintStoredScript(type.Get(), "stored");
      return hr;
    }
    PrintStoredScript(type.Get(), "stored");
    if (FAILED(LifeStep("system", hr = type->put_VersionNumberSystem(1)))) return hr;
    hr = repository->get_Root(&rootObject);
    if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
    if (SUCCEEDED(hr)) hr = root->NewDocument(typeFace.Get(), nullptr, &document);
    if (FAILED(LifeStep("new", hr))) return hr;
    if (FAILED(LifeStep("name", hr = document->put_DisplayName(BStr(name.c_str()).Get())))) return hr;
    if (FAILED(LifeStep("content", hr = WriteContent(document.Get(), "first")))) return hr;
    if (FAILED(hr = Release(document.Get(), "release"))) return hr;
    PrintLifeState(document.Get(), "released");
  }
  if (FAILED(hr = CommitAndReopen(repository.Get(), "commit"))) return hr;
  for (int revision = 1; revision <= revisions; ++revision) {
    const std::string n = std::to_string(revision);
    ComPtr<IKSDocument> document;
    ComPtr<IKSVersionable> versionable;
    BStr made;
    hr = LifeObject(repository.Get(), path, IID_IKSDocument, document);
    if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
    if (SUCCEEDED(hr)) hr = versionable->CreateWorkingCopyWithComment(BStr(u"next revision").Get(), &made);
    if (FAILED(LifeStep(("workingcopy" + n).c_str(), hr))) {
      versionable.Reset();
      document.Reset();
      HRESULT closed = Closed(repository.Get(), VARIANT_FALSE, "abandon");
      if (SUCCEEDED(closed)) closed = repository->ReOpen(VARIANT_FALSE);
      if (SUCCEEDED(closed)) closed = LifeObject(repository.Get(), path, IID_IKSDocument, document);
      if (SUCCEEDED(LifeStep("reread", closed))) PrintLifeState(document.Get(), "after");
      return hr;
    }
    PrintLifeState(document.Get(), ("working" + n).c_str());
    if (FAILED(hr = Release(document.Get(), ("release" + n).c_str()))) return hr;
    PrintLifeState(document.Get(), ("revision" + n).c_str());
    versionable.Reset();
    document.Reset();
    if (FAILED(hr = CommitAndReopen(repository.Get(), ("commit" + n).c_str()))) return hr;
  }
  return LifeStep("close", Closed(repository.Get(), VARIANT_TRUE, "close"));
}

// ---- Who may write what (trywrite, vaultstate, configsecure)

// A stream of the document's storage, as GetStream gives it in mode (0 read, 2 write), or through
// Begin/GetWritableStream when versioned. KSOM_E_NOSTORAGE (nothing written yet) leaves stream null with S_OK.
using StorageOf = HRESULT (IKSDocument::*)(IUnknown**);

struct StreamKind {
  const char* name;
  StorageOf storage;
  HRESULT (IKSDocument::*begin)();
  HRESULT (IKSDocument::*end)(VARIANT_BOOL);
};

constexpr StreamKind kStreamKinds[] = {
    {"redline", &IKSDocument::get_RedlineStorage, &IKSDocument::BeginNewRedlineVersion,
     &IKSDocument::EndNewRedlineVersion},
    {"thumbnail", &IKSDocument::get_ThumbnailStorage, &IKSDocument::BeginNewThumbnailVersion,
     &IKSDocument::EndNewThumbnailVersion},
    {"rendition", &IKSDocument::get_RenditionStorage, &IKSDocument::BeginNewRenditionVersion,
     &IKSDocument::EndNewRenditionVersion},
    {"renditionredlines", &IKSDocument::get_RenditionRedlinesStorage,
     &IKSDocument::BeginNewRenditionRedlinesVersion, &IKSDocument::EndNewRenditionRedlinesVersion},
};

HRESULT ReadStreamText(IKSDocument* document, StorageOf storageOf, std::string* text) {
  text->clear();
  ComPtr<IUnknown> storage, opened;
  HRESULT hr = (document->*storageOf)(&storage);
  if (SUCCEEDED(hr)) hr = document->GetStream(storage.Get(), 0, &opened);
  constexpr HRESULT kNoStorage = static_cast<HRESULT>(0x80041042);  // the object layer's KSOM_E_NOSTORAGE
  if (hr == kNoStorage || (SUCCEEDED(hr) && !opened)) return S_OK;    // nothing written yet
  ComPtr<IStream> stream;
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
  char chunk[256];
  ULONG got = 0;
  while (SUCCEEDED(hr) && SUCCEEDED(hr = stream->Read(chunk, sizeof chunk, &got)) && got > 0) text->append(chunk, got);
  return hr;
}

HRESULT WriteStreamText(IUnknown* opened, const std::string& text) {
  ComPtr<IStream> stream;
  HRESULT hr = opened ? opened->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)) : E_UNEXPECTED;
  ULONG done = 0;
  if (SUCCEEDED(hr)) hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &done);
  ULARGE_INTEGER size{};
  size.QuadPart = text.size();
  if (SUCCEEDED(hr)) hr = stream->SetSize(size);
  return hr;
}

// Writes text into the document's stream of kind: by GetStream for writing, or versioned (Begin, GetWritableStream,
// End) when versioned.
HRESULT WriteDocumentStream(IKSDocument* document, const StreamKind& kind, bool versioned, const std::string& text) {
  ComPtr<IUnknown> storage, opened;
  HRESULT hr = (document->*kind.storage)(&storage);
  if (FAILED(hr)) return hr;
  if (!versioned) {
    hr = document->GetStream(storage.Get(), 2, &opened);
    return SUCCEEDED(hr) ? WriteStreamText(opened.Get(), text) : hr;
  }
  if (FAILED(hr = (document->*kind.begin)())) return hr;
  hr = document->GetWritableStream(storage.Get(), nullptr, &opened);
  if (SUCCEEDED(hr)) hr = WriteStreamText(opened.Get(), text);
  opened.Reset();
  const HRESULT ended = (document->*kind.end)(FAILED(hr) ? VARIANT_TRUE : VARIANT_FALSE);
  return FAILED(hr) ? hr : ended;
}

// One write of the root folder's document NAME: a stream of a kind of kStreamKinds ("<kind>" by GetStream,
// "<kind>version" by Begin/GetWritableStream/End), its viewer data or its lock ID.
HRESULT WriteDocument(IKSDocument* document, const std::string& what, const std::string& text) {
  if (what == "viewerdata") return document->put_ViewerData(BStr(Utf8ToWide(text)).Get());
  if (what == "lockid") return document->put_LockID(BStr(Utf8ToWide(text)).Get());
  for (const StreamKind& kind : kStreamKinds) {
    if (what == kind.name) return WriteDocumentStream(document, kind, false, text);
    if (what == std::string(kind.name) + "version") return WriteDocumentStream(document, kind, true, text);
  }
  return E_INVALIDARG;
}

HRESULT EnvironmentOf(IKSDocumentRepository31* repository, ComPtr<IKSEDMEnvironment16>& environment) {
  ComPtr<IDispatch> face;
  HRESULT hr = repository->get_Environment(&face);
  return SUCCEEDED(hr) ? face->QueryInterface(IID_IKSEDMEnvironment16, reinterpret_cast<void**>(&environment)) : hr;
}

// A VT_ARRAY | VT_BSTR of one text; the caller clears it.
VARIANT OneTextArray(const char16_t* text) {
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
  LONG index = 0;
  BStr element(text);
  if (list.parray) SafeArrayPutElement(list.parray, &index, element.Get());
  return list;
}

// The number of privileges the role NAME grants; -1 when it cannot be read.
long RolePrivilegeCount(IKSRoleBasedSecurityDefinition* definition, const char16_t* name) {
  ComPtr<IKSUserRole> role;
  ComPtr<IDispatch> privileges;
  HRESULT hr = definition->GetUserRole(BStr(name).Get(), &role);
  if (SUCCEEDED(hr)) hr = role->get_Privileges(&privileges);
  return SUCCEEDED(hr) ? CountOf(privileges.Get()) : -1L;
}

HRESULT KeptType(IKSEDMEnvironment16* environment, const std::string& typeId, ComPtr<IKSDocumentType15>& type) {
  ComPtr<IDispatch> face;
  HRESULT hr = environment->GetDocumentTypeByID(BStr(Utf8ToWide(typeId)).Get(), &face);
  return SUCCEEDED(hr) ? face->QueryInterface(IID_IKSDocumentType15, reinterpret_cast<void**>(&type)) : hr;
}

// The workflow definition "KeptFlow" that configsecure makes, and its state "KeptDraft" and transition "KeptBegin".
HRESULT KeptFlow(IKSEDMEnvironment16* environment, ComPtr<IKSWorkflowDef>& definition) {
  ComPtr<IDispatch> face;
  ComPtr<IKSTableViewCollection> definitions;
  HRESULT hr = environment->get_WorkflowDefs(&face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&definitions));
  return SUCCEEDED(hr) ? NamedItem(definitions.Get(), IID_IKSWorkflowDef, u"KeptFlow", definition) : hr;
}

HRESULT KeptState(IKSEDMEnvironment16* environment, ComPtr<IKSWorkflowState>& state) {
  ComPtr<IKSWorkflowDef> definition;
  ComPtr<IKSTableViewCollection> states;
  HRESULT hr = KeptFlow(environment, definition);
  if (SUCCEEDED(hr)) hr = definition->get_States(&states);
  return SUCCEEDED(hr) ? NamedItem(states.Get(), IID_IKSWorkflowState, u"KeptDraft", state) : hr;
}

HRESULT KeptTransition(IKSEDMEnvironment16* environment, ComPtr<IKSWorkflowTransition>& transition) {
  ComPtr<IKSWorkflowDef> definition;
  ComPtr<IKSTableViewCollection> transitions;
  HRESULT hr = KeptFlow(environment, definition);
  if (SUCCEEDED(hr)) hr = definition->get_Transitions(&transitions);
  return SUCCEEDED(hr) ? NamedItem(transitions.Get(), IID_IKSWorkflowTransition, u"KeptBegin", transition) : hr;
}

// The conditions of the transition "KeptBegin".
HRESULT KeptConditions(IKSEDMEnvironment16* environment, ComPtr<IKSTableViewCollection>& conditions) {
  ComPtr<IKSWorkflowTransition> transition;
  ComPtr<IKSWorkflowFilter> filter;
  HRESULT hr = KeptTransition(environment, transition);
  if (SUCCEEDED(hr)) hr = transition->QueryInterface(IID_IKSWorkflowFilter, reinterpret_cast<void**>(&filter));
  return SUCCEEDED(hr) ? filter->get_Conditions(&conditions) : hr;
}

// Its condition "KeptCheck".
HRESULT KeptCondition(IKSEDMEnvironment16* environment, ComPtr<IKSWorkflowCondition>& condition) {
  ComPtr<IKSTableViewCollection> conditions;
  const HRESULT hr = KeptConditions(environment, conditions);
  return SUCCEEDED(hr) ? NamedItem(conditions.Get(), IID_IKSWorkflowCondition, u"KeptCheck", condition) : hr;
}

// The interlock conditions of the transition "KeptBegin".
HRESULT KeptInterlocks(IKSEDMEnvironment16* environment, ComPtr<IICWorkflowInterlockFilter>& interlocks) {
  ComPtr<IKSWorkflowTransition> transition;
  const HRESULT hr = KeptTransition(environment, transition);
  return SUCCEEDED(hr) ? transition->QueryInterface(IID_IICWorkflowInterlockFilter,
                                                    reinterpret_cast<void**>(interlocks.ReleaseAndGetAddressOf()))
                       : hr;
}

// The project definition "KeptProject" that configsecure makes.
HRESULT KeptProject(IKSEDMEnvironment16* environment, ComPtr<IICProjectDefinition>& project) {
  ComPtr<IDispatch> face;
  ComPtr<IKSTableViewCollection> definitions;
  HRESULT hr = environment->get_ProjectDefinitions(&face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&definitions));
  return SUCCEEDED(hr) ? NamedItem(definitions.Get(), IID_IICProjectDefinition, u"KeptProject", project) : hr;
}

// Its workflow.
HRESULT KeptProjectFlow(IKSEDMEnvironment16* environment, ComPtr<IICProjectWorkflowDef>& workflow) {
  ComPtr<IICProjectDefinition> project;
  const HRESULT hr = KeptProject(environment, project);
  return SUCCEEDED(hr) ? project->get_WorkflowDef(&workflow) : hr;
}

// Its workflow interlocks.
HRESULT KeptProjectInterlocks(IKSEDMEnvironment16* environment, ComPtr<IKSTableViewCollection>& interlocks) {
  ComPtr<IICProjectDefinition> project;
  const HRESULT hr = KeptProject(environment, project);
  return SUCCEEDED(hr) ? project->get_WorkflowInterlocks(&interlocks) : hr;
}

// Its state "KeptPlan" and its transition "KeptPlanBegin".
HRESULT KeptProjectState(IKSEDMEnvironment16* environment, ComPtr<IICProjectWorkflowState>& state) {
  ComPtr<IICProjectWorkflowDef> workflow;
  ComPtr<IKSTableViewCollection> states;
  HRESULT hr = KeptProjectFlow(environment, workflow);
  if (SUCCEEDED(hr)) hr = workflow->get_States(&states);
  return SUCCEEDED(hr) ? NamedItem(states.Get(), IID_IICProjectWorkflowState, u"KeptPlan", state) : hr;
}

HRESULT KeptProjectTransition(IKSEDMEnvironment16* environment, ComPtr<IICProjectWorkflowTransition>& transition) {
  ComPtr<IICProjectWorkflowDef> workflow;
  ComPtr<IKSTableViewCollection> transitions;
  HRESULT hr = KeptProjectFlow(environment, workflow);
  if (SUCCEEDED(hr)) hr = workflow->get_Transitions(&transitions);
  return SUCCEEDED(hr) ? NamedItem(transitions.Get(), IID_IICProjectWorkflowTransition, u"KeptPlanBegin", transition)
                       : hr;
}

// The property set "KeptSet" that configsecure makes, through a meta store.
HRESULT KeptSet(IKSMetaStore* metaStore, ComPtr<IKSPropertySet>& set) {
  return metaStore->GetPropertySet(BStr(u"KeptSet").Get(), &set);
}

// The property definition name ("KeptKind" unless told) of the set "KeptSet" (configsecure makes both) through a
// meta store.
HRESULT KeptDefinition(IKSMetaStore* metaStore, ComPtr<DKSPropertyDef2>& definition,
                       const char16_t* name = u"KeptKind") {
  ComPtr<IKSPropertySet> set;
  ComPtr<IKSPropertySet2> set2;
  HRESULT hr = KeptSet(metaStore, set);
  if (SUCCEEDED(hr)) hr = set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&set2));
  return SUCCEEDED(hr) ? set2->GetPropertyDef(BStr(name).Get(), &definition) : hr;
}

// A property assignment of the definition name of "KeptSet" to the transition "KeptBegin", the value text.
HRESULT AssignToKeptTransition(IKSDocumentRepository31* repository, IKSEDMEnvironment16* environment,
                               const char16_t* name, const BStr& text) {
  ComPtr<IKSRepositorySection> open;
  ComPtr<IDispatch> sectionFace, metaFace;
  ComPtr<DKSSection> section;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<DKSPropertyDef2> definition;
  ComPtr<IKSWorkflowTransition> transition;
  ComPtr<IICWorkflowPropAssignments> assignments;
  ComPtr<IICPropertyAssignment> assignment;
  HRESULT hr = repository->QueryInterface(IID_IKSRepositorySection, reinterpret_cast<void**>(&open));
  if (SUCCEEDED(hr)) hr = open->GetOpenSection(&sectionFace);
  if (SUCCEEDED(hr)) hr = sectionFace->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_MetaStore(&metaFace);
  if (SUCCEEDED(hr)) hr = metaFace->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = KeptDefinition(metaStore.Get(), definition, name);
  if (SUCCEEDED(hr)) hr = KeptTransition(environment, transition);
  if (SUCCEEDED(hr)) {
    hr = transition->QueryInterface(IID_IICWorkflowPropAssignments, reinterpret_cast<void**>(&assignments));
  }
  VARIANT value = TextVariant(text.Get());
  if (SUCCEEDED(hr)) hr = assignments->NewAssignment(definition.Get(), &value, text.Get(), &assignment);
  VariantClear(&value);
  return hr;
}

// A list of configsecure's configuration that vaultstate counts and the list rows change: the conditions of the
// transition "KeptBegin" ("conditions"), its interlock conditions ("interlocks"), its property assignments
// ("assignments") or the workflow interlocks of the project definition "KeptProject" ("projinterlocks").
HRESULT KeptList(IKSEDMEnvironment16* environment, const std::string& kind, ComPtr<IKSTableViewCollection>& list) {
  if (kind == "conditions") return KeptConditions(environment, list);
  if (kind == "projinterlocks") return KeptProjectInterlocks(environment, list);
  if (kind == "interlocks") {
    ComPtr<IICWorkflowInterlockFilter> interlocks;
    const HRESULT hr = KeptInterlocks(environment, interlocks);
    return SUCCEEDED(hr) ? interlocks->get_Conditions(&list) : hr;
  }
  if (kind != "assignments") return E_INVALIDARG;
  ComPtr<IKSWorkflowTransition> transition;
  ComPtr<IICWorkflowPropAssignments> assignments;
  HRESULT hr = KeptTransition(environment, transition);
  if (SUCCEEDED(hr)) {
    hr = transition->QueryInterface(IID_IICWorkflowPropAssignments, reinterpret_cast<void**>(&assignments));
  }
  return SUCCEEDED(hr) ? assignments->get_Assignments(&list) : hr;
}

// The number of its items; -1 when it cannot be read.
long KeptListCount(IKSEDMEnvironment16* environment, const std::string& kind) {
  ComPtr<IKSTableViewCollection> list;
  return SUCCEEDED(KeptList(environment, kind, list)) ? CountOf(list.Get()) : -1L;
}

// The interlock names of the transition's interlock conditions in their order, each followed by "/"; "(unread)" when
// they cannot be read.
std::string KeptInterlockOrder(IKSEDMEnvironment16* environment) {
  ComPtr<IKSTableViewCollection> list;
  LONG count = 0;
  HRESULT hr = KeptList(environment, "interlocks", list);
  if (SUCCEEDED(hr)) hr = list->get_Count(&count);
  std::string order;
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ComPtr<IICWorkflowInterlockCondition> condition;
    BStr name;
    hr = ItemAt(list.Get(), i, IID_IICWorkflowInterlockCondition, condition);
    if (SUCCEEDED(hr)) hr = condition->get_InterlockName(&name);
    if (SUCCEEDED(hr)) order += WideToUtf8(name.Get() ? name.Get() : u"") + "/";
  }
  return SUCCEEDED(hr) ? order : std::string("(unread)");
}

// The rows that change a list through its own methods, as a client that edits the list does, and the list each
// changes: the removal rows take its last item out, the move row moves its first item one place down.
constexpr struct {
  const char* what;
  const char* list;
} kListRows[] = {{"removecondition", "conditions"},
                 {"removeinterlock", "interlocks"},
                 {"removeassignment", "assignments"},
                 {"removeprojinterlock", "projinterlocks"},
                 {"moveinterlock", "interlocks"}};

// The list row what's change of list.
HRESULT ChangeKeptList(IKSTableViewCollection* list, const std::string& what) {
  VARIANT position;
  position.vt = VT_I4;
  position.lVal = 0;
  if (what == "moveinterlock") return list->Move(position, 1);
  LONG count = 0;
  const HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  position.lVal = count - 1;
  return list->Remove(position);
}

// ---- The property filters of configsecure's interlocks: configuration, unlike a search's

// The workflow interlock name of "KeptProject" ("KeptGate" over folders, "KeptDrawings" over documents) as iid.
template <class Face>
HRESULT KeptProjectInterlock(IKSEDMEnvironment16* environment, const char16_t* name, REFIID iid, ComPtr<Face>& face) {
  ComPtr<IKSTableViewCollection> interlocks;
  ComPtr<IKSWorkflowInterlock> interlock;
  HRESULT hr = KeptProjectInterlocks(environment, interlocks);
  if (SUCCEEDED(hr)) hr = NamedItem(interlocks.Get(), IID_IKSWorkflowInterlock, name, interlock);
  return SUCCEEDED(hr) ? interlock->QueryInterface(iid, reinterpret_cast<void**>(face.ReleaseAndGetAddressOf())) : hr;
}

// The property filters of "KeptGate" (what begins with "gate") or of "KeptDrawings" (any other).
HRESULT KeptInterlockList(IKSEDMEnvironment16* environment, const std::string& what,
                          ComPtr<IKSTableViewCollection>& list) {
  if (what.rfind("gate", 0) == 0) {
    ComPtr<IKSFolderSearchQuery> gate;
    const HRESULT hr = KeptProjectInterlock(environment, u"KeptGate", IID_IKSFolderSearchQuery, gate);
    return SUCCEEDED(hr) ? gate->get_PropertyFilters(&list) : hr;
  }
  ComPtr<IKSDocumentFilter> drawings;
  ComPtr<IDispatch> face;
  HRESULT hr = KeptProjectInterlock(environment, u"KeptDrawings", IID_IKSDocumentFilter, drawings);
  if (SUCCEEDED(hr)) hr = drawings->get_PropertyFilters(&face);
  return SUCCEEDED(hr) ? face->QueryInterface(IID_IKSTableViewCollection,
                                              reinterpret_cast<void**>(list.ReleaseAndGetAddressOf()))
                       : hr;
}

// The filter "KeptFilter" of the interlock whose list KeptInterlockList gives for what.
HRESULT KeptInterlockFilter(IKSEDMEnvironment16* environment, const std::string& what,
                            ComPtr<IKSPropertyFilter>& filter) {
  ComPtr<IKSTableViewCollection> filters;
  const HRESULT hr = KeptInterlockList(environment, what, filters);
  return SUCCEEDED(hr) ? NamedItem(filters.Get(), IID_IKSPropertyFilter, u"KeptFilter", filter) : hr;
}

// The interlock rows of trywrite: gatefiltervalue and drawingsfiltervalue write the value of "KeptFilter",
// removedrawingsfilter takes the last filter of "KeptDrawings" out through the list's Remove. S_FALSE: what is no
// such row.
HRESULT WriteKeptInterlock(IKSEDMEnvironment16* environment, const std::string& what, const BStr& text) {
  if (what == "gatefiltervalue" || what == "drawingsfiltervalue") {
    ComPtr<IKSPropertyFilter> filter;
    HRESULT hr = KeptInterlockFilter(environment, what, filter);
    VARIANT value = TextVariant(text.Get());
    if (SUCCEEDED(hr)) hr = filter->put_Value(value);
    VariantClear(&value);
    return hr;
  }
  if (what != "removedrawingsfilter") return S_FALSE;
  ComPtr<IKSTableViewCollection> list;
  const HRESULT hr = KeptInterlockList(environment, what, list);
  return SUCCEEDED(hr) ? ChangeKeptList(list.Get(), what) : hr;
}

// What vaultstate shows of them: "gatefiltervalue=", "drawingsfiltervalue=" and "drawingsfilters=<count>" (-1: not
// read).
void PrintKeptInterlocks(IKSEDMEnvironment16* environment) {
  for (const char* what : {"gatefiltervalue", "drawingsfiltervalue"}) {
    ComPtr<IKSPropertyFilter> filter;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = KeptInterlockFilter(environment, what, filter);
    if (SUCCEEDED(hr)) hr = filter->get_Value(&value);
    std::printf("%s=%s\n", what,
                FAILED(hr) ? "(unread)" : value.vt == VT_BSTR ? WideToUtf8(value.bstrVal).c_str() : "");
    VariantClear(&value);
  }
  ComPtr<IKSTableViewCollection> filters;
  std::printf("drawingsfilters=%ld\n",
              SUCCEEDED(KeptInterlockList(environment, "drawingsfilters", filters)) ? CountOf(filters.Get()) : -1L);
}

// The document interlock "KeptDrawings" of "KeptProject" with the property filters "KeptFilter" and "KeptSpare",
// and the property filter "KeptFilter" of "KeptGate".
HRESULT MakeKeptInterlockParts(IKSEDMEnvironment16* environment) {
  ComPtr<IICProjectDefinition> project;
  ComPtr<IKSWorkflowInterlock> interlock;
  ComPtr<IKSDocumentFilter> drawings;
  ComPtr<IDispatch> made;
  ComPtr<IKSFolderSearchQuery> gate;
  ComPtr<IKSPropertyFilter> filter;
  HRESULT hr = KeptProject(environment, project);
  if (SUCCEEDED(hr)) hr = project->AddWorkflowInterlock(1, BStr(u"KeptDrawings").Get(), &interlock);
  if (SUCCEEDED(hr)) hr = interlock->QueryInterface(IID_IKSDocumentFilter, reinterpret_cast<void**>(&drawings));
  for (const char16_t* name : {u"KeptFilter", u"KeptSpare"}) {
    if (SUCCEEDED(hr)) hr = drawings->NewPropertyFilter(BStr(name).Get(), made.ReleaseAndGetAddressOf());
  }
  if (SUCCEEDED(hr)) hr = KeptProjectInterlock(environment, u"KeptGate", IID_IKSFolderSearchQuery, gate);
  if (SUCCEEDED(hr)) hr = gate->NewPropertyFilter(BStr(u"KeptFilter").Get(), &filter);
  return hr;
}

HRESULT OnOff(const std::string& text, VARIANT_BOOL* value) {
  *value = text == "on" ? VARIANT_TRUE : VARIANT_FALSE;
  return text == "on" || text == "off" ? S_OK : E_INVALIDARG;
}

// One write of the vault's switches or configuration; text is the value written (a name, a script, "on"/"off").
// type is the ID text of the document type the type rows change.
HRESULT WriteVault(IKSDocumentRepository31* repository, const std::string& what, const std::string& text,
                   const std::string& type) {
  ComPtr<IKSEDMEnvironment16> environment;
  HRESULT hr = EnvironmentOf(repository, environment);
  if (FAILED(hr)) return hr;
  const BStr wide(Utf8ToWide(text));
  VARIANT_BOOL flag = VARIANT_FALSE;
  ComPtr<IDispatch> made;
  if (what == "rolebased") return FAILED(hr = OnOff(text, &flag)) ? hr : environment->put_UseRoleBasedSecurity(flag);
  if (what == "visibility") return FAILED(hr = OnOff(text, &flag)) ? hr : environment->put_UseVisibilityFilter(flag);
  if (what == "typesecurity") {
    return FAILED(hr = OnOff(text, &flag)) ? hr : environment->put_UseDocumentTypeSecurity(flag);
  }
  if (const HRESULT interlock = WriteKeptInterlock(environment.Get(), what, wide); interlock != S_FALSE) {
    return interlock;
  }
  if (what == "newtype") return environment->NewDocumentType(wide.Get(), &made);
  if (what == "propertyset") return environment->NewPropertySet(wide.Get(), &made);
  if (what == "workflowdef") return environment->NewWorkflowDef(wide.Get(), &made);
  if (what == "roleprivileges") {
    VARIANT add = OneTextArray(u"_WF_DISPATCH");
    VARIANT role = TextVariant(wide.Get());
    hr = environment->SetRolePrivileges(role, VARIANT{}, add, 0);
    VariantClear(&add);
    VariantClear(&role);
    return hr;
  }
  if (what == "statedescription") {
    ComPtr<IKSWorkflowState> state;
    return FAILED(hr = KeptState(environment.Get(), state)) ? hr : state->put_Description(wide.Get());
  }
  if (what == "transitiondescription") {
    ComPtr<IKSWorkflowTransition> transition;
    return FAILED(hr = KeptTransition(environment.Get(), transition)) ? hr : transition->put_Description(wide.Get());
  }
  if (what == "newcondition" || what == "conditionexplanation") {
    ComPtr<IKSWorkflowTransition> transition;
    ComPtr<IKSWorkflowFilter> filter;
    ComPtr<IKSWorkflowCondition> condition;
    if (what == "conditionexplanation") {
      return FAILED(hr = KeptCondition(environment.Get(), condition)) ? hr : condition->put_Explanation(wide.Get());
    }
    if (SUCCEEDED(hr = KeptTransition(environment.Get(), transition))) {
      hr = transition->QueryInterface(IID_IKSWorkflowFilter, reinterpret_cast<void**>(&filter));
    }
    return FAILED(hr) ? hr : filter->NewCondition(wide.Get(), &condition);
  }
  if (what == "newassignment") return AssignToKeptTransition(repository, environment.Get(), u"KeptKind", wide);
  for (const auto& row : kListRows) {
    if (what != row.what) continue;
    ComPtr<IKSTableViewCollection> list;
    return FAILED(hr = KeptList(environment.Get(), row.list, list)) ? hr : ChangeKeptList(list.Get(), what);
  }
  if (what == "newinterlock") {
    ComPtr<IICWorkflowInterlockFilter> interlocks;
    ComPtr<IICWorkflowInterlockCondition> condition;
    return FAILED(hr = KeptInterlocks(environment.Get(), interlocks))
               ? hr
               : interlocks->NewCondition(wide.Get(), 0, VARIANT_FALSE, -1, &condition);
  }
  if (what == "projdescription") {
    ComPtr<IICProjectDefinition> project;
    return FAILED(hr = KeptProject(environment.Get(), project)) ? hr : project->put_Description(wide.Get());
  }
  if (what == "projstatedescription") {
    ComPtr<IICProjectWorkflowState> state;
    return FAILED(hr = KeptProjectState(environment.Get(), state)) ? hr : state->put_Description(wide.Get());
  }
  if (what == "projtransitiondescription") {
    ComPtr<IICProjectWorkflowTransition> transition;
    return FAILED(hr = KeptProjectTransition(environment.Get(), transition)) ? hr
                                                                             : transition->put_Description(wide.Get());
  }
  if (what == "typename" || what == "typescript") {
    ComPtr<IKSDocumentType15> kept;
    if (FAILED(hr = KeptType(environment.Get(), type, kept))) return hr;
    return what == "typename" ? kept->put_DisplayName(wide.Get()) : kept->put_VersioningScript(wide.Get());
  }
  return E_INVALIDARG;
}

// One write of the vault's meta store itself (its switch, its host, its schema, its roles and privileges), in a
// section of its own, committed when taken.
HRESULT WriteMetaStore(const std::u16string& storeName, const std::string& what, const std::string& text) {
  ComPtr<DKSSection> section;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  ComPtr<IKSMetaStore2> metaStore;
  HRESULT hr = SecurityDefinition(storeName, section, definition);
  if (SUCCEEDED(hr)) hr = definition->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore));
  if (FAILED(hr)) return hr;
  const BStr wide(Utf8ToWide(text));
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (what == "metarolebased") {
    if (SUCCEEDED(hr = OnOff(text, &flag))) hr = metaStore->put_UseRoleBasedSecurity(flag);
  } else if (what == "hostprogid") {
    hr = metaStore->put_HostProgID(wide.Get());
  } else if (what == "metapropertyset") {
    ComPtr<IKSPropertySet> set;
    hr = metaStore->AddPropertySet(wide.Get(), &set);
  } else if (what == "role") {
    ComPtr<IKSUserRole> role;
    hr = definition->CreateUserRole(wide.Get(), wide.Get(), &role);
  } else if (what == "propertydefname") {
    ComPtr<DKSPropertyDef2> definition;
    hr = KeptDefinition(metaStore.Get(), definition);
    if (SUCCEEDED(hr)) hr = definition->put_DisplayName(wide.Get());
  } else if (what == "classname") {
    ComPtr<IKSClass> cls;
    hr = metaStore->GetClass(BStr(u"KeptClass").Get(), &cls);
    if (SUCCEEDED(hr)) hr = cls->put_DisplayName(wide.Get());
  } else if (what == "propertysetname") {
    ComPtr<IKSPropertySet> set;
    hr = KeptSet(metaStore.Get(), set);
    if (SUCCEEDED(hr)) hr = set->put_DisplayName(wide.Get());
  } else if (what == "privilegename") {
    ComPtr<IKSPrivilege> privilege;
    hr = definition->GetPrivilege(BStr(u"_WF_DISPATCH").Get(), &privilege);
    if (SUCCEEDED(hr)) hr = privilege->put_DisplayName(wide.Get());
  } else {
    hr = E_INVALIDARG;
  }
  metaStore.Reset();
  definition.Reset();
  return SUCCEEDED(hr) ? section->Commit() : hr;
}

// trywrite STORE WHAT TEXT DOC TYPE: one write, in a repository of the caller's own context, committed when it
// is taken: "write=0x<HRESULT>" and, once taken, "commit=0x<HRESULT>".
HRESULT TryWrite(const std::u16string& storeName, const std::string& what, const std::string& text,
                 const std::u16string& documentName, const std::string& type) {
  static const char* const kMetaStoreRows[] = {"metarolebased", "hostprogid",   "metapropertyset", "role",
                                               "privilegename", "propertydefname", "classname", "propertysetname"};
  if (std::find(std::begin(kMetaStoreRows), std::end(kMetaStoreRows), what) != std::end(kMetaStoreRows)) {
    const HRESULT written = LifeStep("write", WriteMetaStore(storeName, what, text));
    return FAILED(written) ? written : LifeStep("commit", written);
  }
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  hr = WriteVault(repository.Get(), what, text, type);
  if (hr == E_INVALIDARG) {
    ComPtr<IKSDocument> document;
    hr = LifeObject(repository.Get(), u"\\" + documentName, IID_IKSDocument, document);
    if (SUCCEEDED(hr)) hr = WriteDocument(document.Get(), what, text);
  }
  LifeStep("write", hr);
  if (FAILED(hr)) {
    Closed(repository.Get(), VARIANT_FALSE, "abort");
    return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// A text on one line: its line ends become "|".
std::string TextOf(const BStr& text) {
  std::string line = WideToUtf8(text.Get() ? text.Get() : u"");
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = '|';
  }
  return line;
}

// What the vault holds that trywrite changes, one "<what>=<value>" a line, read in the caller's own context.
HRESULT VaultState(const std::u16string& storeName, const std::u16string& documentName, const std::string& type) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  {
    ComPtr<IKSDocument> document;
    if (FAILED(hr = LifeObject(repository.Get(), u"\\" + documentName, IID_IKSDocument, document))) return hr;
    for (const StreamKind& kind : kStreamKinds) {
      std::string text;
      if (FAILED(hr = ReadStreamText(document.Get(), kind.storage, &text))) return LifeStep(kind.name, hr);
      std::printf("%s=%s\n", kind.name, text.c_str());
    }
    BStr viewer, lock;
    if (FAILED(hr = document->get_ViewerData(&viewer)) || FAILED(hr = document->get_LockID(&lock))) return hr;
    std::printf("viewerdata=%s\nlockid=%s\n", TextOf(viewer).c_str(), TextOf(lock).c_str());
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<DKSSection> section;
    ComPtr<IKSMetaStore2> metaStore;
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    if (FAILED(hr = EnvironmentOf(repository.Get(), environment)) ||
        FAILED(hr = SecurityDefinition(storeName, section, definition)) ||
        FAILED(hr = definition->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore)))) {
      return LifeStep("configuration", hr);
    }
    VARIANT_BOOL roleBased = VARIANT_FALSE, visibility = VARIANT_FALSE, typeSecurity = VARIANT_FALSE;
    BStr host, typeName, script, privilegeName, stateText, transitionText, propertyName;
    BStr conditionText, projectText, projectStateText, projectTransitionText, className, setName;
    ComPtr<IKSWorkflowCondition> condition;
    ComPtr<IICProjectDefinition> project;
    ComPtr<IICProjectWorkflowState> projectState;
    ComPtr<IICProjectWorkflowTransition> projectTransition;
    ComPtr<IKSClass> keptClass;
    ComPtr<IKSPropertySet> keptSet;
    ComPtr<IKSDocumentType15> kept;
    ComPtr<IKSPrivilege> privilege;
    ComPtr<IKSWorkflowState> state;
    ComPtr<IKSWorkflowTransition> transition;
    ComPtr<DKSPropertyDef2> property;
    ComPtr<IDispatch> types, sets, definitions, roles, lookups;
    if (SUCCEEDED(hr)) hr = environment->get_UseRoleBasedSecurity(&roleBased);
    if (SUCCEEDED(hr)) hr = environment->get_UseVisibilityFilter(&visibility);
    if (SUCCEEDED(hr)) hr = environment->get_UseDocumentTypeSecurity(&typeSecurity);
    if (SUCCEEDED(hr)) hr = metaStore->get_HostProgID(&host);
    if (SUCCEEDED(hr)) hr = KeptType(environment.Get(), type, kept);
    if (SUCCEEDED(hr)) hr = kept->get_DisplayName(&typeName);
    if (SUCCEEDED(hr)) hr = kept->get_VersioningScript(&script);
    if (SUCCEEDED(hr)) hr = definition->GetPrivilege(BStr(u"_WF_DISPATCH").Get(), &privilege);
    if (SUCCEEDED(hr)) hr = privilege->get_DisplayName(&privilegeName);
    if (SUCCEEDED(hr)) hr = KeptState(environment.Get(), state);
    if (SUCCEEDED(hr)) hr = state->get_Description(&stateText);
    if (SUCCEEDED(hr)) hr = KeptTransition(environment.Get(), transition);
    if (SUCCEEDED(hr)) hr = transition->get_Description(&transitionText);
    if (SUCCEEDED(hr)) hr = KeptDefinition(metaStore.Get(), property);
    if (SUCCEEDED(hr)) hr = property->get_DisplayName(&propertyName);
    if (SUCCEEDED(hr)) hr = KeptCondition(environment.Get(), condition);
    if (SUCCEEDED(hr)) hr = condition->get_Explanation(&conditionText);
    if (SUCCEEDED(hr)) hr = KeptProject(environment.Get(), project);
    if (SUCCEEDED(hr)) hr = project->get_Description(&projectText);
    if (SUCCEEDED(hr)) hr = KeptProjectState(environment.Get(), projectState);
    if (SUCCEEDED(hr)) hr = projectState->get_Description(&projectStateText);
    if (SUCCEEDED(hr)) hr = KeptProjectTransition(environment.Get(), projectTransition);
    if (SUCCEEDED(hr)) hr = projectTransition->get_Description(&projectTransitionText);
    if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KeptClass").Get(), &keptClass);
    if (SUCCEEDED(hr)) hr = keptClass->get_DisplayName(&className);
    if (SUCCEEDED(hr)) hr = KeptSet(metaStore.Get(), keptSet);
    if (SUCCEEDED(hr)) hr = keptSet->get_DisplayName(&setName);
    if (SUCCEEDED(hr)) hr = environment->get_DocumentTypes(&types);
    if (SUCCEEDED(hr)) hr = environment->get_PropertySets(&sets);
    if (SUCCEEDED(hr)) hr = environment->get_WorkflowDefs(&definitions);
    if (SUCCEEDED(hr)) hr = definition->get_UserRoles(&roles);
    if (FAILED(hr)) return LifeStep("configuration", hr);
    std::printf("rolebased=%d\nvisibility=%d\ntypesecurity=%d\nhostprogid=%s\n", roleBased ? 1 : 0,
                visibility ? 1 : 0, typeSecurity ? 1 : 0, TextOf(host).c_str());
    std::printf("typename=%s\ntypescript=%s\nprivilegename=%s\n", TextOf(typeName).c_str(), TextOf(script).c_str(),
                TextOf(privilegeName).c_str());
    std::printf("types=%ld\npropertysets=%ld\nworkflowdefs=%ld\nroles=%ld\n", CountOf(types.Get()),
                CountOf(sets.Get()), CountOf(definitions.Get()), CountOf(roles.Get()));
    std::printf("roleprivileges=%ld\n", RolePrivilegeCount(definition.Get(), u"Keepers"));
    std::printf("statedescription=%s\ntransitiondescription=%s\npropertydefname=%s\n", TextOf(stateText).c_str(),
                TextOf(transitionText).c_str(), TextOf(propertyName).c_str());
    std::printf("conditions=%ld\nconditionexplanation=%s\n", KeptListCount(environment.Get(), "conditions"),
                TextOf(conditionText).c_str());
    std::printf("interlocks=%ld\nassignments=%ld\n", KeptListCount(environment.Get(), "interlocks"),
                KeptListCount(environment.Get(), "assignments"));
    std::printf("interlockorder=%s\n", KeptInterlockOrder(environment.Get()).c_str());
    std::printf("projstatedescription=%s\nprojtransitiondescription=%s\n", TextOf(projectStateText).c_str(),
                TextOf(projectTransitionText).c_str());
    std::printf("projdescription=%s\nprojinterlocks=%ld\n", TextOf(projectText).c_str(),
                KeptListCount(environment.Get(), "projinterlocks"));
    std::printf("classname=%s\npropertysetname=%s\n", TextOf(className).c_str(), TextOf(setName).c_str());
    PrintKeptInterlocks(environment.Get());
  }
  return LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
}

// The workflow definition "KeptFlow": the initial state "KeptStart", the state "KeptDraft" and the transition
// "KeptBegin" between them.
HRESULT MakeKeptFlow(IKSEDMEnvironment16* environment) {
  ComPtr<IDispatch> face;
  ComPtr<IKSWorkflowDef> definition;
  ComPtr<IKSWorkflowState> start, draft;
  ComPtr<IKSWorkflowTransition> begin;
  HRESULT hr = environment->NewWorkflowDef(BStr(u"KeptFlow").Get(), &face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"KeptStart").Get(), 1, &start);
  if (SUCCEEDED(hr)) hr = definition->NewState(BStr(u"KeptDraft").Get(), 0, &draft);
  if (SUCCEEDED(hr)) hr = definition->NewTransition(BStr(u"KeptBegin").Get(), start.Get(), draft.Get(), &begin);
  ComPtr<IKSWorkflowFilter> filter;
  ComPtr<IKSWorkflowCondition> check;
  if (SUCCEEDED(hr)) hr = begin->QueryInterface(IID_IKSWorkflowFilter, reinterpret_cast<void**>(&filter));
  if (SUCCEEDED(hr)) hr = filter->NewCondition(BStr(u"KeptCheck").Get(), &check);
  return hr;
}

// The project definition "KeptProject", whose workflow has the initial state "KeptOpen", the state "KeptPlan" and
// the transition "KeptPlanBegin" between them, with the folder interlock "KeptGate".
HRESULT MakeKeptProject(IKSEDMEnvironment16* environment) {
  ComPtr<IDispatch> face;
  ComPtr<IICProjectDefinition> project;
  ComPtr<IICProjectWorkflowDef> workflow;
  ComPtr<IICProjectWorkflowState> open, plan;
  ComPtr<IICProjectWorkflowTransition> begin;
  HRESULT hr = environment->NewICProjectDefinition(BStr(u"KeptProject").Get(), &face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IICProjectDefinition, reinterpret_cast<void**>(&project));
  if (SUCCEEDED(hr)) hr = project->get_WorkflowDef(&workflow);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"KeptOpen").Get(), 1, &open);
  if (SUCCEEDED(hr)) hr = workflow->NewState(BStr(u"KeptPlan").Get(), 0, &plan);
  if (SUCCEEDED(hr)) hr = workflow->NewTransition(BStr(u"KeptPlanBegin").Get(), open.Get(), plan.Get(), &begin);
  ComPtr<IKSWorkflowInterlock> gate;
  if (SUCCEEDED(hr)) hr = project->AddWorkflowInterlock(0, BStr(u"KeptGate").Get(), &gate);
  return hr;
}

// The work-area template "KeptWork", whose writes the rows try: allowed at the main area, with its one state,
// initial, "Open".
HRESULT MakeKeptWork(IKSEDMEnvironment16* environment) {
  ComPtr<IDispatch> face;
  ComPtr<IKSWorkPackageTemplate> work;
  ComPtr<IKSWorkPackageState> open;
  HRESULT hr = environment->NewWorkPackageTemplate(BStr(u"KeptWork").Get(), &face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(&work));
  if (SUCCEEDED(hr)) hr = work->put_VaultLevelAllowed(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = work->NewState(BStr(u"Open").Get(), &open);
  if (SUCCEEDED(hr)) hr = open->put_Kind(1);
  return hr;
}

// The vault's field-path definition (made when the vault has none) with the level "KeptLevel".
HRESULT MakeKeptFieldPath(IKSEDMEnvironment16* environment) {
  ComPtr<IDispatch> face;
  HRESULT hr = environment->get_FieldPathDefinition(&face);
  if (SUCCEEDED(hr) && !face && SUCCEEDED(hr = environment->CreateFieldPathDefinition())) {
    hr = environment->get_FieldPathDefinition(&face);
  }
  if (SUCCEEDED(hr) && !face) hr = E_UNEXPECTED;
  ComPtr<IKSFieldPathDefinition3> definition;
  ComPtr<IKSFieldPathLevel> level;
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSFieldPathDefinition3, reinterpret_cast<void**>(&definition));
  if (SUCCEEDED(hr)) hr = definition->AddLevel(BStr(u"KeptLevel").Get(), -1, &level);
  return hr;
}

// The work-area template "KeptWork" that configsecure makes.
HRESULT KeptWork(IKSEDMEnvironment16* environment, ComPtr<IKSWorkPackageTemplate>& work) {
  ComPtr<IDispatch> face;
  ComPtr<IKSTableViewCollection> templates;
  HRESULT hr = environment->get_WorkPackageTemplates(&face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&templates));
  return SUCCEEDED(hr) ? NamedItem(templates.Get(), IID_IKSWorkPackageTemplate, u"KeptWork", work) : hr;
}

// The vault's field-path definition.
HRESULT KeptFieldPath(IKSEDMEnvironment16* environment, ComPtr<IKSFieldPathDefinition3>& definition) {
  ComPtr<IDispatch> face;
  HRESULT hr = environment->get_FieldPathDefinition(&face);
  if (SUCCEEDED(hr) && !face) hr = E_UNEXPECTED;
  return SUCCEEDED(hr) ? face->QueryInterface(IID_IKSFieldPathDefinition3,
                                              reinterpret_cast<void**>(definition.ReleaseAndGetAddressOf()))
                       : hr;
}

// The descriptor's bytes (which it clears) become the environment's security data.
HRESULT SecureConfiguration(IKSEDMEnvironment16* environment, VARIANT data) {
  const HRESULT hr = environment->SetSecurity(data);
  VariantClear(&data);
  return LifeStep("secure", hr);
}

// A property set "KeptSet" with a text definition "KeptKind" and a class "KeptClass" in the meta store, for the rows
// that rename them (the product's own definitions are locked for internal use, whoever writes them).
HRESULT MakeKeptDefinition(IKSRoleBasedSecurityDefinition* definition) {
  ComPtr<IKSMetaStore2> metaStore;
  ComPtr<IKSPropertySet> set;
  ComPtr<IKSPropertySet2> typed;
  ComPtr<DKSPropertyDef2> made;
  HRESULT hr = definition->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->AddPropertySet(BStr(u"KeptSet").Get(), &set);
  if (SUCCEEDED(hr)) hr = set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed));
  if (SUCCEEDED(hr)) hr = typed->CreatePropertyDefOfType(BStr(u"KeptKind").Get(), 2, 1, &made);
  if (SUCCEEDED(hr)) hr = typed->CreatePropertyDefOfType(BStr(u"KeptNote").Get(), 2, 1, &made);
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = metaStore->AddClass(BStr(u"KeptClass").Get(), &cls);
  return hr;
}

// configsecure STORE HEX: the environment's security data (the configuration's descriptor) becomes HEX ("-": it is
// given none), and a document type "Kept", a workflow definition "KeptFlow" (MakeKeptFlow, with an interlock
// condition and a property assignment on its transition), the work-area template "KeptWork", the
// vault's field-path definition and a role "Keepers" are made for the rows that change them: "type=<id>", committed.
HRESULT ConfigurationSecure(const std::u16string& storeName, const std::string& hex) {
  // The meta store's part first: the repository's section, opened after its commit, finds "KeptSet" for the
  // assignment below.
  {
    ComPtr<DKSSection> section;
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ComPtr<IKSUserRole> role;
    HRESULT hr = SecurityDefinition(storeName, section, definition);
    if (SUCCEEDED(hr)) hr = definition->CreateUserRole(BStr(u"Keepers").Get(), BStr(u"Keepers").Get(), &role);
    role.Reset();
    if (SUCCEEDED(hr)) hr = MakeKeptDefinition(definition.Get());
    definition.Reset();
    if (SUCCEEDED(hr)) hr = section->Commit();
    if (FAILED(hr)) return LifeStep("made", hr);
  }
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  {
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IDispatch> typeFace;
    ComPtr<IKSDocumentType15> type;
    BStr id;
    hr = EnvironmentOf(repository.Get(), environment);
    if (SUCCEEDED(hr)) hr = environment->NewDocumentType(BStr(u"Kept").Get(), &typeFace);
    if (SUCCEEDED(hr)) hr = typeFace->QueryInterface(IID_IKSDocumentType15, reinterpret_cast<void**>(&type));
    if (SUCCEEDED(hr)) hr = type->get_ID(&id);
    if (SUCCEEDED(hr)) hr = MakeKeptFlow(environment.Get());
    if (SUCCEEDED(hr)) hr = MakeKeptProject(environment.Get());
    if (SUCCEEDED(hr)) hr = MakeKeptWork(environment.Get());
    if (SUCCEEDED(hr)) hr = MakeKeptFieldPath(environment.Get());
    if (SUCCEEDED(hr)) hr = MakeKeptInterlockParts(environment.Get());
    ComPtr<IICWorkflowInterlockFilter> interlocks;
    ComPtr<IICWorkflowInterlockCondition> lock;
    if (SUCCEEDED(hr)) hr = KeptInterlocks(environment.Get(), interlocks);
    if (SUCCEEDED(hr)) hr = interlocks->NewCondition(BStr(u"KeptLock").Get(), 0, VARIANT_FALSE, -1, &lock);
    if (SUCCEEDED(hr)) hr = AssignToKeptTransition(repository.Get(), environment.Get(), u"KeptNote", BStr(u"kept"));
    if (FAILED(LifeStep("made", hr))) return hr;
    std::printf("type=%s\n", TextOf(id).c_str());
    if (hex != "-" && FAILED(hr = SecureConfiguration(environment.Get(), BytesOfHex(hex)))) return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// The self-relative descriptor that given names, as a VT_UI1 array the caller clears: given as hex digits, or in
// the descriptor's text form ("O:...G:...D:(...)", any text with a colon); VT_EMPTY for text that is no descriptor.
VARIANT DescriptorBytesOf(const std::string& given) {
  VARIANT data;
  VariantInit(&data);
  if (given.empty()) return data;
  if (given.find(':') == std::string::npos) return BytesOfHex(given);
  const std::u16string text = Utf8ToWide(given);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, &size)) {
    return data;
  }
  data.vt = VT_ARRAY | VT_UI1;
  data.parray = SafeArrayCreateVector(VT_UI1, 0, size);
  void* bytes = nullptr;
  SafeArrayAccessData(data.parray, &bytes);
  std::memcpy(bytes, descriptor, size);
  SafeArrayUnaccessData(data.parray);
  LocalFree(descriptor);
  return data;
}

// configgrant STORE DESCRIPTOR: the environment's security data (the configuration's descriptor) becomes
// DESCRIPTOR, its text form or hex digits; committed.
HRESULT ConfigurationGrant(const std::u16string& storeName, const std::string& given) {
  VARIANT data = DescriptorBytesOf(given);
  if (data.vt == VT_EMPTY) return LifeStep("descriptor", E_INVALIDARG);
  ComPtr<IKSDocumentRepository31> repository;
  ComPtr<IKSEDMEnvironment16> environment;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (SUCCEEDED(hr) && FAILED(hr = EnvironmentOf(repository.Get(), environment))) LifeStep("environment", hr);
  if (FAILED(hr)) {
    VariantClear(&data);
    return hr;
  }
  if (FAILED(hr = SecureConfiguration(environment.Get(), data))) return hr;
  environment.Reset();
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// session: one step a line of the standard input names, on database.
HRESULT SessionStep(const std::string& line, ComPtr<IICUserDB7>& database) {
  if (line == "renew") return ServerUserDatabase(database.ReleaseAndGetAddressOf());
  if (!database) return E_POINTER;
  if (line == "count") {
    ComPtr<IICUsers> users;
    LONG count = 0;
    HRESULT hr = database->get_Users(&users);
    if (SUCCEEDED(hr)) hr = users->get_Count(&count);
    return hr;
  }
  if (line.rfind("mkgroup ", 0) == 0) {
    ComPtr<IICGroup> group;
    return database->CreateGroup(BStr(Utf8ToWide(line.substr(8))).Get(), &group);
  }
  return E_INVALIDARG;
}

// session: see the usage at the top; every answer is flushed at once, for the process that waits for it.
int Session() {
  ComPtr<IICUserDB7> database;
  Said(ServerUserDatabase(database.ReleaseAndGetAddressOf()));
  std::fflush(stdout);
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string step(line);
    while (!step.empty() && (step.back() == '\n' || step.back() == '\r')) step.pop_back();
    Said(SessionStep(step, database));
    std::fflush(stdout);
  }
  return 0;
}

// ---- Configuration writes and role assignments through the server (tryconfig, configstate)

// The caller's account with its domain as the server names it ("DOMAIN\user"), for the account user of the same
// domain.
HRESULT AccountOf(IKSDocumentRepository31* repository, const std::string& user, BStr& account) {
  ComPtr<IKSRepositorySection> open;
  ComPtr<IDispatch> sectionFace;
  ComPtr<DKSSection> section;
  BStr me;
  HRESULT hr = repository->QueryInterface(IID_IKSRepositorySection, reinterpret_cast<void**>(&open));
  if (SUCCEEDED(hr)) hr = open->GetOpenSection(&sectionFace);
  if (SUCCEEDED(hr)) hr = sectionFace->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_User(&me);
  if (FAILED(hr)) return hr;
  const std::u16string caller = me.Get() ? me.Get() : u"";
  account = BStr(caller.substr(0, caller.find(u'\\') + 1) + Utf8ToWide(user));
  return S_OK;
}

// The vault's root folder as the repository hands it out, asked for its role-based enclosure face.
HRESULT RootEnclosure(IKSDocumentRepository31* repository, ComPtr<IKSRoleBasedEnclosure2>& enclosure) {
  ComPtr<IDispatch> root;
  HRESULT hr = repository->get_Root(&root);
  return SUCCEEDED(hr) ? root->QueryInterface(IID_IKSRoleBasedEnclosure2,
                                              reinterpret_cast<void**>(enclosure.ReleaseAndGetAddressOf()))
                       : hr;
}

// The root folder's role assignments; count -1 when they cannot be read.
long RootAssignmentCount(IKSDocumentRepository31* repository) {
  ComPtr<IKSRoleBasedEnclosure2> enclosure;
  ComPtr<IDispatch> face;
  ComPtr<IKSCollection> assignments;
  LONG count = -1;
  HRESULT hr = RootEnclosure(repository, enclosure);
  if (SUCCEEDED(hr)) hr = enclosure->GetAssignments(&face);
  if (SUCCEEDED(hr)) hr = face->QueryInterface(IID_IKSCollection, reinterpret_cast<void**>(&assignments));
  if (SUCCEEDED(hr)) hr = assignments->get_Count(&count);
  return SUCCEEDED(hr) ? count : -1L;
}

// Gives account the role "Keepers" (configsecure makes it) in the root folder, or with remove takes that
// assignment out of the folder's assignments.
HRESULT ChangeRootRole(IKSDocumentRepository31* repository, const std::string& user, bool remove) {
  BStr account;
  ComPtr<IKSRoleBasedEnclosure2> enclosure;
  ComPtr<IDispatch> face, assignment;
  HRESULT hr = AccountOf(repository, user, account);
  if (SUCCEEDED(hr)) hr = RootEnclosure(repository, enclosure);
  if (FAILED(hr)) return hr;
  if (!remove) {
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ComPtr<IKSUserRole> keepers;
    if (SUCCEEDED(hr = EnvironmentOf(repository, environment))) {
      hr = environment->QueryInterface(IID_IKSRoleBasedSecurityDefinition, reinterpret_cast<void**>(&definition));
    }
    if (SUCCEEDED(hr)) hr = definition->GetUserRole(BStr(u"Keepers").Get(), &keepers);
    return SUCCEEDED(hr) ? enclosure->AddAssignment(account.Get(), keepers.Get(), &assignment) : hr;
  }
  ComPtr<IKSCollection> assignments;
  LONG count = 0;
  if (SUCCEEDED(hr = enclosure->GetAssignments(&face))) {
    hr = face->QueryInterface(IID_IKSCollection, reinterpret_cast<void**>(&assignments));
  }
  if (SUCCEEDED(hr)) hr = assignments->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ComPtr<IDispatch> item;
    ComPtr<IKSUserRoleAssignment> held;
    BStr name, key;
    if (SUCCEEDED(hr = assignments->get_ItemByIndex(i, &item))) {
      hr = item->QueryInterface(IID_IKSUserRoleAssignment, reinterpret_cast<void**>(&held));
    }
    if (SUCCEEDED(hr)) hr = held->get_Name(&name);
    if (FAILED(hr) || std::u16string_view(name.Get() ? name.Get() : u"") != account.View()) continue;
    if (SUCCEEDED(hr = assignments->get_KeyByIndex(i, &key))) return assignments->Remove(key.Get());
  }
  return SUCCEEDED(hr) ? HRESULT_FROM_WIN32(ERROR_NOT_FOUND) : hr;
}

// One write of a document type, a workflow or project definition, a document or a role assignment (tryconfig).
// S_FALSE: what is no such row.
HRESULT WriteConfiguration(IKSDocumentRepository31* repository, const std::string& what, const std::string& text,
                           const std::u16string& documentName, const std::string& typeId) {
  ComPtr<IKSEDMEnvironment16> environment;
  HRESULT hr = EnvironmentOf(repository, environment);
  if (FAILED(hr)) return hr;
  const BStr wide(Utf8ToWide(text));
  ComPtr<IKSDocumentType15> type;
  ComPtr<IKSWorkflowDef> flow;
  ComPtr<IDispatch> made;
  if (what == "separator" || what == "hybrid" || what == "availability" || what == "typeflow" ||
      what == "newtemplate") {
    if (FAILED(hr = KeptType(environment.Get(), typeId, type))) return hr;
    if (what == "separator") return type->put_VersionSeparator(wide.Get());
    if (what == "hybrid") return type->put_IsHybridDocumentType(text == "on" ? VARIANT_TRUE : VARIANT_FALSE);
    if (what == "availability") return type->put_Availability(std::atol(text.c_str()));
    if (what == "newtemplate") return type->NewDocumentTemplate(wide.Get(), &made);
    if (text == "-") return type->putref_WorkflowDefinitionA(nullptr);
    if (FAILED(hr = KeptFlow(environment.Get(), flow))) return hr;
    return type->putref_WorkflowDefinitionA(flow.Get());
  }
  if (what == "flowdescription" || what == "newstate" || what == "newtransition" || what == "stateitemdata") {
    if (FAILED(hr = KeptFlow(environment.Get(), flow))) return hr;
    if (what == "flowdescription") return flow->put_Description(wide.Get());
    ComPtr<IKSWorkflowState> state;
    if (what == "newstate") return flow->NewState(wide.Get(), 0, &state);
    ComPtr<IKSTableViewCollection> states;
    if (FAILED(hr = flow->get_States(&states))) return hr;
    if (what == "stateitemdata") {
      VARIANT first = TextVariant(u"KeptDraft");
      VARIANT data = TextVariant(wide.Get());
      hr = states->SetItemData(first, data);
      VariantClear(&first);
      VariantClear(&data);
      return hr;
    }
    ComPtr<IKSWorkflowState> start, draft;
    ComPtr<IKSWorkflowTransition> transition;
    if (SUCCEEDED(hr = NamedItem(states.Get(), IID_IKSWorkflowState, u"KeptStart", start))) {
      hr = NamedItem(states.Get(), IID_IKSWorkflowState, u"KeptDraft", draft);
    }
    return SUCCEEDED(hr) ? flow->NewTransition(wide.Get(), start.Get(), draft.Get(), &transition) : hr;
  }
  if (what == "workdescription" || what == "worknewstate") {
    ComPtr<IKSWorkPackageTemplate> work;
    ComPtr<IKSWorkPackageState> state;
    if (FAILED(hr = KeptWork(environment.Get(), work))) return hr;
    return what == "workdescription" ? work->put_Description(wide.Get()) : work->NewState(wide.Get(), &state);
  }
  if (what == "pathdragdrop" || what == "pathnewlevel") {
    ComPtr<IKSFieldPathDefinition3> definition;
    ComPtr<IKSFieldPathLevel> level;
    if (FAILED(hr = KeptFieldPath(environment.Get(), definition))) return hr;
    if (what == "pathdragdrop") return definition->put_DragDropAllowed(text == "on" ? VARIANT_TRUE : VARIANT_FALSE);
    return definition->AddLevel(wide.Get(), -1, &level);
  }
  if (what == "projnewstate") {
    ComPtr<IICProjectWorkflowDef> workflow;
    ComPtr<IICProjectWorkflowState> state;
    return FAILED(hr = KeptProjectFlow(environment.Get(), workflow)) ? hr
                                                                     : workflow->NewState(wide.Get(), 0, &state);
  }
  if (what == "reindex") {
    ComPtr<IKSDocument> document;
    hr = LifeObject(repository, u"\\" + documentName, IID_IKSDocument, document);
    return SUCCEEDED(hr) ? document->SetFullTextReindex() : hr;
  }
  if (what == "roleassign" || what == "roleremove") return ChangeRootRole(repository, text, what == "roleremove");
  if (what == "keeperprivilege") {
    VARIANT add = OneTextArray(wide.Get());
    VARIANT role = TextVariant(u"Keepers");
    hr = environment->SetRolePrivileges(role, VARIANT{}, add, 0);
    VariantClear(&add);
    VariantClear(&role);
    return hr;
  }
  return S_FALSE;
}

// The environment's object (the meta store's), as section opens it.
HRESULT EnvironmentObjectIn(DKSSection* section, ComPtr<DKSObject>& environment) {
  ComPtr<IDispatch> rootFace, storeFace;
  ComPtr<DKSObject> root;
  HRESULT hr = section->get_RootObject(&rootFace);
  if (SUCCEEDED(hr)) hr = rootFace->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&root));
  if (SUCCEEDED(hr)) hr = root->GetUniqueChild(BStr(CvGuidToString(kKsMetaStoreLink)).Get(), &storeFace);
  return SUCCEEDED(hr) ? storeFace->QueryInterface(IID_DKSObject,
                                                   reinterpret_cast<void**>(environment.ReleaseAndGetAddressOf()))
                       : hr;
}

// A document type made straight through a section, not through the environment: an object of the class
// "KSDocumentType" named text and filed among the environment's types, in a section of its own, committed when
// taken.
HRESULT MakeTypeThroughSection(const std::u16string& storeName, const std::string& text) {
  ComPtr<DKSSection> section;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  ComPtr<IKSMetaStore> metaStore;
  ComPtr<IKSClass> typeClass;
  ComPtr<IDispatch> made;
  ComPtr<DKSObject> type, environment;
  HRESULT hr = SecurityDefinition(storeName, section, definition);
  if (SUCCEEDED(hr)) hr = definition->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(&metaStore));
  if (SUCCEEDED(hr)) hr = metaStore->GetClass(BStr(u"KSDocumentType").Get(), &typeClass);
  if (SUCCEEDED(hr)) hr = section->CreateObject(typeClass.Get(), VARIANT_FALSE, &made);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&type));
  if (SUCCEEDED(hr)) hr = type->PutInternalName(BStr(Utf8ToWide(text)).Get());
  if (SUCCEEDED(hr)) hr = type->PutDisplayName(BStr(Utf8ToWide(text)).Get());
  if (SUCCEEDED(hr)) hr = EnvironmentObjectIn(section.Get(), environment);
  if (SUCCEEDED(hr)) {
    hr = environment->AddRelation(nullptr, type.Get(), BStr(CvGuidToString(kKsDocumentTypesLink)).Get(), VARIANT_TRUE);
  }
  type.Reset();
  environment.Reset();
  made.Reset();
  return SUCCEEDED(hr) ? section->Commit() : hr;
}

// The change privilege of the vault's security definition becomes the privilege text names (a meta store write,
// in a section of its own, committed when taken).
HRESULT WriteChangePrivilege(const std::u16string& storeName, const std::string& text) {
  ComPtr<DKSSection> section;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  ComPtr<IKSPrivilege> privilege;
  HRESULT hr = SecurityDefinition(storeName, section, definition);
  if (SUCCEEDED(hr)) hr = definition->GetPrivilege(BStr(Utf8ToWide(text)).Get(), &privilege);
  if (SUCCEEDED(hr)) hr = definition->putref_ChangePrivilege(privilege.Get());
  privilege.Reset();
  definition.Reset();
  return SUCCEEDED(hr) ? section->Commit() : hr;
}

// tryconfig STORE WHAT TEXT DOC TYPE: one write of the configuration, of the document DOC or of the root folder's
// role assignments, in a repository of the caller's own context, committed when it is taken: "write=0x<HRESULT>"
// and, once taken, "commit=0x<HRESULT>". Rows: separator, hybrid (on/off), availability, typeflow ("KeptFlow" or
// "-") and newtemplate of the type TYPE; flowdescription, newstate, newtransition (from "KeptStart" to
// "KeptDraft") and stateitemdata (of "KeptDraft" in the states' list) of "KeptFlow"; projnewstate of
// "KeptProject"'s workflow; workdescription and worknewstate of "KeptWork"; pathdragdrop (on/off) and pathnewlevel
// of the field-path definition; maketype (a type TEXT made straight through a section and filed among the
// environment's types); changeprivilege (the privilege TEXT); reindex of DOC; roleassign and roleremove of the
// role "Keepers" in the root folder for the account TEXT; keeperprivilege: "Keepers" also grants the privilege TEXT.
HRESULT TryConfiguration(const std::u16string& storeName, const std::string& what, const std::string& text,
                         const std::u16string& documentName, const std::string& type) {
  if (what == "changeprivilege" || what == "maketype") {
    const HRESULT written = LifeStep("write", what == "maketype" ? MakeTypeThroughSection(storeName, text)
                                                                 : WriteChangePrivilege(storeName, text));
    return FAILED(written) ? written : LifeStep("commit", written);
  }
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  hr = WriteConfiguration(repository.Get(), what, text, documentName, type);
  if (hr == S_FALSE) hr = E_INVALIDARG;
  LifeStep("write", hr);
  if (FAILED(hr)) {
    Closed(repository.Get(), VARIANT_FALSE, "abort");
    return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// configstate STORE TYPE: what tryconfig changes, one "<what>=<value>" a line, read in the caller's own context.
HRESULT ConfigurationState(const std::u16string& storeName, const std::string& typeId) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  {
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IKSDocumentType15> type;
    ComPtr<IKSWorkflowDef> flow;
    ComPtr<IICProjectWorkflowDef> projectFlow;
    ComPtr<IDispatch> typeFlow, templates;
    ComPtr<IKSTableViewCollection> states, transitions, projectStates;
    BStr separator, description, typeFlowName;
    VARIANT_BOOL hybrid = VARIANT_FALSE;
    LONG availability = 0;
    if (SUCCEEDED(hr = EnvironmentOf(repository.Get(), environment))) hr = KeptType(environment.Get(), typeId, type);
    if (SUCCEEDED(hr)) hr = type->get_VersionSeparator(&separator);
    if (SUCCEEDED(hr)) hr = type->get_IsHybridDocumentType(&hybrid);
    if (SUCCEEDED(hr)) hr = type->get_Availability(&availability);
    if (SUCCEEDED(hr)) hr = type->get_WorkflowDefinitionA(&typeFlow);
    if (SUCCEEDED(hr) && typeFlow) {
      ComPtr<IKSWorkflowDef> linked;
      hr = typeFlow->QueryInterface(IID_IKSWorkflowDef, reinterpret_cast<void**>(&linked));
      if (SUCCEEDED(hr)) hr = linked->get_Name(&typeFlowName);
    }
    if (SUCCEEDED(hr)) hr = type->get_DocumentTemplates(&templates);
    if (SUCCEEDED(hr)) hr = KeptFlow(environment.Get(), flow);
    if (SUCCEEDED(hr)) hr = flow->get_Description(&description);
    if (SUCCEEDED(hr)) hr = flow->get_States(&states);
    if (SUCCEEDED(hr)) hr = flow->get_Transitions(&transitions);
    if (SUCCEEDED(hr)) hr = KeptProjectFlow(environment.Get(), projectFlow);
    if (SUCCEEDED(hr)) hr = projectFlow->get_States(&projectStates);
    ComPtr<IKSWorkPackageTemplate> work;
    ComPtr<IKSFieldPathDefinition3> fieldPath;
    ComPtr<IDispatch> workStates, types;
    ComPtr<IKSTableViewCollection> pathLevels;
    BStr workDescription;
    VARIANT_BOOL dragDrop = VARIANT_FALSE;
    if (SUCCEEDED(hr)) hr = KeptWork(environment.Get(), work);
    if (SUCCEEDED(hr)) hr = work->get_Description(&workDescription);
    if (SUCCEEDED(hr)) hr = work->get_States(&workStates);
    if (SUCCEEDED(hr)) hr = KeptFieldPath(environment.Get(), fieldPath);
    if (SUCCEEDED(hr)) hr = fieldPath->get_DragDropAllowed(&dragDrop);
    if (SUCCEEDED(hr)) hr = fieldPath->get_Levels(&pathLevels);
    if (SUCCEEDED(hr)) hr = environment->get_DocumentTypes(&types);
    if (FAILED(hr)) return LifeStep("configuration", hr);
    std::printf("types=%ld\nworkdescription=%s\nworkstates=%ld\npathdragdrop=%d\npathlevels=%ld\n",
                CountOf(types.Get()), TextOf(workDescription).c_str(), CountOf(workStates.Get()), dragDrop ? 1 : 0,
                CountOf(pathLevels.Get()));
    std::printf("separator=%s\nhybrid=%d\navailability=%d\n", TextOf(separator).c_str(), hybrid ? 1 : 0,
                static_cast<int>(availability));
    std::printf("typeflow=%s\ntemplates=%ld\n", typeFlow ? TextOf(typeFlowName).c_str() : "-",
                CountOf(templates.Get()));
    std::printf("flowdescription=%s\nstates=%ld\ntransitions=%ld\nprojstates=%ld\n", TextOf(description).c_str(),
                CountOf(states.Get()), CountOf(transitions.Get()), CountOf(projectStates.Get()));
    std::printf("rootroles=%ld\n", RootAssignmentCount(repository.Get()));
  }
  ComPtr<DKSSection> section;
  ComPtr<IKSRoleBasedSecurityDefinition> definition;
  ComPtr<IKSPrivilege> change;
  BStr changeName;
  if (SUCCEEDED(hr = SecurityDefinition(storeName, section, definition))) hr = definition->get_ChangePrivilege(&change);
  if (SUCCEEDED(hr) && change) hr = change->get_Name(&changeName);
  if (FAILED(hr)) return LifeStep("changeprivilege", hr);
  std::printf("changeprivilege=%s\n", change ? TextOf(changeName).c_str() : "-");
  return LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
}

// ---- Clients that file into one folder, each making it when it is missing (crowd, crowdcount, newfolder)

// One unit of work: the document NAME of the type typeId, with a line of content, filed in \FOLDER (made when it
// is missing) from the caller's own context; committed, or given up on the first failure. With hold, the client
// prints "ready" once it has the folder and waits for a line on its standard input before it goes on.
HRESULT CrowdDocument(const std::u16string& storeName, const std::u16string& folderName, const std::u16string& name,
                      BSTR typeId, bool hold) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  {
    ComPtr<IKSEDMEnvironment16> environment;
    ComPtr<IDispatch> type;
    ComPtr<IKSFolder> folder;
    ComPtr<IKSDocument> document;
    ComPtr<IStream> stream;
    hr = EnvironmentOf(repository.Get(), environment);
    if (SUCCEEDED(hr)) hr = environment->GetDocumentTypeByID(typeId, &type);
    if (SUCCEEDED(hr)) hr = FolderMadeIfMissing(repository.Get(), folderName, folder);
    if (SUCCEEDED(hr) && hold) {
      std::printf("ready\n");
      std::fflush(stdout);
      char line[16];
      if (!std::fgets(line, sizeof line, stdin)) hr = E_ABORT;
    }
    if (SUCCEEDED(hr)) hr = folder->NewDocument(type.Get(), nullptr, &document);
    if (SUCCEEDED(hr)) hr = document->put_DisplayName(BStr(name).Get());
    if (SUCCEEDED(hr)) hr = ContentStream(document.Get(), 2, stream);
    const std::string line = "kept by " + WideToUtf8(name) + "\n";
    ULONG written = 0;
    if (SUCCEEDED(hr)) hr = stream->Write(line.data(), static_cast<ULONG>(line.size()), &written);
  }
  if (FAILED(hr)) {
    // The failure's own text is the one reported, not the close's.
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, &info);
    Closed(repository.Get(), VARIANT_FALSE, "close");
    SetErrorInfo(0, info.Get());
    return hr;
  }
  return Closed(repository.Get(), VARIANT_TRUE, "commit");
}

// crowd STORE FOLDER TAG COUNT TYPE [hold]: COUNT documents "TAG-1" ... in \FOLDER, each its own unit of work that
// makes the folder when it is missing, done again when another commit came first ("retry=NAME ..."). Each failure
// that remains is printed ("failed=NAME 0x<HRESULT> text"), then "kept=N". With hold, the first unit waits once it
// has the folder (see CrowdDocument), so that a test lets several clients commit the folders they made at once.
HRESULT Crowd(const std::u16string& storeName, const std::u16string& folderName, const std::u16string& tag,
              int count, const std::u16string& typeId, bool hold) {
  int kept = 0;
  HRESULT last = S_OK;
  for (int i = 1; i <= count; ++i) {
    const std::u16string name = tag + u"-" + Utf8ToWide(std::to_string(i));
    bool held = hold && i == 1;
    const HRESULT hr = RepeatedWhileCommittedFirst(name, [&] {
      return CrowdDocument(storeName, folderName, name, BStr(typeId).Get(), std::exchange(held, false));
    });
    if (SUCCEEDED(hr)) {
      ++kept;
      continue;
    }
    std::printf("failed=%s ", WideToUtf8(name).c_str());
    Said(hr);
    last = hr;
  }
  std::printf("kept=%d\n", kept);
  return last;
}

// newfolder STORE NAME: a folder NAME asked of the root folder from the caller's own context ("made=0x<HRESULT>
// text"), whatever the answer followed by the rest of the unit of work: \NAME looked up ("found=0x<HRESULT>") and
// the unit committed ("commit=...").
HRESULT NewFolderThenGoOn(const std::u16string& storeName, const std::u16string& name) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  {
    ComPtr<IDispatch> rootObject;
    ComPtr<IKSFolder> root, made, found;
    hr = repository->get_Root(&rootObject);
    if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
    if (SUCCEEDED(hr)) hr = root->NewFolderWithName(BStr(name).Get(), &made);
    LifeStep("made", hr);
    LifeStep("found", LifeObject(repository.Get(), u"\\" + name, IID_IKSFolder, found));
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// crowdtype STORE: a document type for the crowd's documents ("type=<id>"), committed.
HRESULT CrowdType(const std::u16string& storeName) {
  BStr typeId;
  const HRESULT hr = SeedDocumentType(storeName, &typeId);
  if (SUCCEEDED(hr)) PrintText("type", typeId);
  return hr;
}

// crowdcount STORE FOLDER: what the vault holds after a crowd, seen from the main area: the root folder's
// sub-folders ("folders=N"), what \FOLDER leads to ("path=0x<HRESULT>") and its documents in every context
// ("documents=N").
HRESULT CrowdCount(const std::u16string& storeName, const std::u16string& folderName) {
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInMainArea(storeName, repository);
  if (FAILED(hr)) return hr;
  constexpr LONG kEveryContext = 0x1;
  LONG folders = -1, documents = -1;
  {
    ComPtr<IDispatch> rootObject;
    ComPtr<IKSFolder> root, folder;
    hr = repository->get_Root(&rootObject);
    if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&root));
    if (SUCCEEDED(hr)) hr = root->GetFolderCount(0, &folders);
    if (FAILED(LifeStep("root", hr))) return hr;
    const HRESULT found = LifeObject(repository.Get(), u"\\" + folderName, IID_IKSFolder, folder);
    std::printf("folders=%ld path=", long(folders));
    Said(found);
    if (SUCCEEDED(found) && FAILED(LifeStep("count", hr = folder->GetDocumentCount(kEveryContext, &documents)))) {
      return hr;
    }
  }
  std::printf("documents=%ld\n", long(documents));
  return LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
}

// ---- A vault's security as shipped (secwrite, secstate)

// The descriptor value in its text form (owner, group and DACL); "none" for none, "?" for what is no descriptor.
std::string SecurityText(const VARIANT& data) {
  if (data.vt == VT_NULL || data.vt == VT_EMPTY) return "none";
  if (data.vt != (VT_ARRAY | VT_UI1) || !data.parray) return "?";
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(data.parray, &bytes))) return "?";
  LPWSTR text = nullptr;
  const BOOL made = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      bytes, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &text, nullptr);
  SafeArrayUnaccessData(data.parray);
  const std::string result = made ? WideToUtf8(text) : "?";
  LocalFree(text);
  return result;
}

// The vault's root object through a section of the data store, as a client that asks the section for it finds it.
HRESULT VaultRootSecurity(const std::u16string& storeName, ComPtr<DKSSection>& section,
                          ComPtr<DKSObjectSecurity>& security) {
  ComPtr<DKSDataStore> store;
  ComPtr<IDispatch> opened, root;
  HRESULT hr = StoreOf(storeName, store);
  if (SUCCEEDED(hr)) hr = store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &opened);
  if (SUCCEEDED(hr)) hr = opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section));
  if (SUCCEEDED(hr)) hr = section->get_RootObject(&root);
  if (SUCCEEDED(hr)) hr = root->QueryInterface(IID_DKSObjectSecurity, reinterpret_cast<void**>(&security));
  return hr;
}

// The security data of the folder or document at path ("\" the root folder), and a write of it.
HRESULT ReadSecurityData(IKSDocumentRepository31* repository, const std::u16string& path, VARIANT* data) {
  ComPtr<IKSFolder> folder;
  if (SUCCEEDED(LifeObject(repository, path, IID_IKSFolder, folder))) return folder->GetSecurityData(data);
  ComPtr<IKSDocument> document;
  HRESULT hr = LifeObject(repository, path, IID_IKSDocument, document);
  return SUCCEEDED(hr) ? document->get_SecurityData(data) : hr;
}

HRESULT WriteSecurityData(IKSDocumentRepository31* repository, const std::u16string& path, VARIANT data) {
  ComPtr<IKSFolder> folder;
  if (SUCCEEDED(LifeObject(repository, path, IID_IKSFolder, folder))) return folder->SetSecurityData(data);
  ComPtr<IKSDocument> document;
  HRESULT hr = LifeObject(repository, path, IID_IKSDocument, document);
  return SUCCEEDED(hr) ? document->put_SecurityData(data) : hr;
}

// The descriptor given: "same" for the one present reads now, else its text form or hex digits.
HRESULT GivenSecurity(const std::string& given, const std::function<HRESULT(VARIANT*)>& present, VARIANT* data) {
  VariantInit(data);
  if (given == "same") return present(data);
  *data = DescriptorBytesOf(given);
  return data->vt == VT_EMPTY ? E_INVALIDARG : S_OK;
}

// The root object's descriptor becomes given, through the section; committed.
HRESULT WriteRootSecurity(const std::u16string& storeName, const std::string& given) {
  ComPtr<DKSSection> section;
  ComPtr<DKSObjectSecurity> security;
  HRESULT hr = VaultRootSecurity(storeName, section, security);
  if (FAILED(LifeStep("open", hr))) return hr;
  VARIANT data;
  hr = GivenSecurity(given, [&](VARIANT* present) { return security->GetObjectDescriptor(present); }, &data);
  if (SUCCEEDED(hr)) hr = security->PutObjectDescriptor(&data);
  VariantClear(&data);
  security.Reset();
  if (FAILED(LifeStep("write", hr))) return hr;
  return LifeStep("commit", section->Commit());
}

// The document at path gets a revision with the content of file: a working copy (unless it is under revision),
// the content, the release.
HRESULT ReviseContent(IKSDocumentRepository31* repository, const std::u16string& path, const std::string& file) {
  ComPtr<IKSDocument> document;
  ComPtr<IKSVersionable> versionable;
  VARIANT_BOOL under = VARIANT_FALSE;
  BStr revision;
  unsigned long long written = 0;
  HRESULT hr = LifeObject(repository, path, IID_IKSDocument, document);
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable));
  if (SUCCEEDED(hr)) hr = versionable->get_IsUnderRevision(&under);
  if (SUCCEEDED(hr) && !under) hr = versionable->CreateWorkingCopyWithComment(BStr(u"revised").Get(), &revision);
  if (SUCCEEDED(hr)) hr = ImportContent(document.Get(), file, &written);
  ComPtr<IKSDocumentWorkFlow4> workflow;
  if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow));
  return SUCCEEDED(hr) ? workflow->ReleaseDocument(BStr(u"revised").Get()) : hr;
}

// Moves or renames the object at path (ARGUMENT: the target folder's path, the new name).
HRESULT RefileAt(IKSDocumentRepository31* repository, const std::string& what, const std::u16string& path,
                 const std::string& argument) {
  ComPtr<IKSFSObject> object;
  HRESULT hr = LifeObject(repository, path, IID_IKSFSObject, object);
  if (FAILED(hr)) return hr;
  if (what == "rename") return object->put_DisplayName(BStr(Utf8ToWide(argument)).Get());
  ComPtr<IKSFolder> target;
  hr = LifeObject(repository, Utf8ToWide(argument), IID_IKSFolder, target);
  return SUCCEEDED(hr) ? object->Move(target.Get()) : hr;
}

// The security data of the object at path becomes given; openfolder gives it to the folder's documents too.
HRESULT SecureAt(IKSDocumentRepository31* repository, const std::string& what, const std::u16string& path,
                 const std::string& given) {
  VARIANT data;
  HRESULT hr = GivenSecurity(given, [&](VARIANT* present) { return ReadSecurityData(repository, path, present); },
                             &data);
  if (SUCCEEDED(hr)) hr = WriteSecurityData(repository, path, data);
  ComPtr<IKSFolder> folder;
  if (SUCCEEDED(hr) && what == "openfolder" && SUCCEEDED(hr = LifeObject(repository, path, IID_IKSFolder, folder))) {
    hr = folder->SetDefaultDocumentSecurityData(data, VARIANT_TRUE);
  }
  VariantClear(&data);
  return hr;
}

HRESULT WriteAt(IKSDocumentRepository31* repository, const std::string& what, const std::u16string& path,
                const std::string& argument) {
  if (what == "subwp") return repository->put_RequireChangeThroughSubWP(argument == "on" ? VARIANT_TRUE : VARIANT_FALSE);
  if (what == "content") return ReviseContent(repository, path, argument);
  if (what == "security" || what == "openfolder") return SecureAt(repository, what, path, argument);
  if (what == "rename" || what == "move") return RefileAt(repository, what, path, argument);
  return E_INVALIDARG;
}

// secwrite: one write as the caller, committed when taken; in the main area, content in the caller's own context.
HRESULT SecurityWrite(const std::u16string& storeName, const std::string& what, const std::u16string& path,
                      const std::string& argument) {
  if (what == "rootsecurity") return WriteRootSecurity(storeName, argument);
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenRepositoryIn(storeName, what == "content" ? VARIANT_TRUE : VARIANT_FALSE, repository);
  if (FAILED(hr)) return hr;
  if (FAILED(LifeStep("write", hr = WriteAt(repository.Get(), what, path, argument)))) {
    Closed(repository.Get(), VARIANT_FALSE, "abort");
    return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

// secstate: what secwrite changes, read in the main area without commit.
HRESULT SecurityState(const std::u16string& storeName, const std::u16string& path) {
  {
    ComPtr<DKSSection> section;
    ComPtr<DKSObjectSecurity> security;
    VariantValue root;
    HRESULT hr = VaultRootSecurity(storeName, section, security);
    if (SUCCEEDED(hr)) hr = security->GetObjectDescriptor(root.Ptr());
    if (FAILED(LifeStep("root", hr))) return hr;
    std::printf("root=%s\n", SecurityText(root.Get()).c_str());
  }
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInMainArea(storeName, repository);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL subwp = VARIANT_FALSE;
  VariantValue rootFolder, security;
  hr = repository->get_RequireChangeThroughSubWP(&subwp);
  if (SUCCEEDED(hr)) hr = ReadSecurityData(repository.Get(), u"\\", rootFolder.Ptr());
  if (FAILED(LifeStep("vault", hr))) return hr;
  std::printf("subwp=%d\nrootfolder=%s\n", subwp ? 1 : 0, SecurityText(rootFolder.Get()).c_str());
  ComPtr<IKSFSObject> object;
  BStr name;
  hr = LifeObject(repository.Get(), path, IID_IKSFSObject, object);
  if (SUCCEEDED(hr)) hr = ReadSecurityData(repository.Get(), path, security.Ptr());
  if (SUCCEEDED(hr)) hr = object->get_DisplayName(&name);
  std::printf("found=0x%08X\n", static_cast<unsigned>(hr));
  if (SUCCEEDED(hr)) std::printf("security=%s\nname=%s\n", SecurityText(security.Get()).c_str(), TextOf(name).c_str());
  object.Reset();
  return LifeStep("close", Closed(repository.Get(), VARIANT_FALSE, "close"));
}

// worklistgrant STORE DESCRIPTOR: the vault's entry for other users' work lists (who may view and revise a work list
// that is not their own) gets the descriptor; committed.
HRESULT WorkListGrant(const std::u16string& storeName, const std::string& given) {
  VariantValue data;
  *data.Ptr() = DescriptorBytesOf(given);
  if (data.Type() == VT_EMPTY) return LifeStep("descriptor", E_INVALIDARG);
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = OpenInOwnContext(storeName, repository);
  if (FAILED(hr)) return hr;
  if (FAILED(LifeStep("grant", hr = repository->put_OtherWLSecurityData(data.Get())))) {
    Closed(repository.Get(), VARIANT_FALSE, "close");
    return hr;
  }
  return LifeStep("commit", Closed(repository.Get(), VARIANT_TRUE, "commit"));
}

int Run(const std::string& command, int argc, char** argv) {
  if (command == "crowd" && (argc == 7 || (argc == 8 && std::string(argv[7]) == "hold"))) {
    return Said(Crowd(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), Utf8ToWide(argv[4]), std::atoi(argv[5]),
                      Utf8ToWide(argv[6]), argc == 8));
  }
  if (command == "newfolder" && argc == 4) return Said(NewFolderThenGoOn(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "crowdtype" && argc == 3) return Said(CrowdType(Utf8ToWide(argv[2])));
  if (command == "crowdcount" && argc == 4) return Said(CrowdCount(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "event" && argc == 3) return FindEvent(argv[2]);
  if (command == "report" && argc == 3) return Report(argv[2]);
  if (command == "repository" && argc == 2) return Said(Repository());
  if (command == "environment" && argc == 3) return Said(Environment(Utf8ToWide(argv[2])));
  if (command == "document" && argc == 2) return Said(Document());
  if (command == "transient" && argc == 3) return Said(Transient(Utf8ToWide(argv[2])));
  if (command == "runreport" && argc == 3) return Said(RunReport(Utf8ToWide(argv[2])));
  if (command == "doctype" && argc == 2) return Said(DocumentTypeAndTemplate());
  if (command == "create" && argc >= 3) return CreateByProgIds(argc - 2, argv + 2);
  if (command == "docref" && argc == 2) return Said(ReferenceTypeAndReference());
  if (command == "waiting" && argc == 2) return Said(WaitingListAndBaseline());
  if (command == "workarea" && argc == 3) return Said(WorkArea(Utf8ToWide(argv[2])));
  if (command == "queue" && argc == 3) return Said(Queue(Utf8ToWide(argv[2])));
  if (command == "inpackage" && argc == 3) return Said(InPackage(Utf8ToWide(argv[2])));
  if (command == "atbaseline" && argc == 3) return Said(AtBaseline(Utf8ToWide(argv[2])));
  if (command == "packagework" && argc == 5) {
    const std::string step = argv[3];
    return Said(PackageWork(Utf8ToWide(argv[2]), step, step == "make" ? "" : argv[4], step == "make" ? argv[4] : ""));
  }
  if (command == "multicontext" && argc == 3) return Said(MultiContext(Utf8ToWide(argv[2])));
  if (command == "contextslog" && argc == 4) return Said(ContextsLog(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "accounts" && argc == 2) return Said(Accounts());
  if (command == "folders" && argc == 3) return Said(Folders(Utf8ToWide(argv[2])));
  if (command == "documents" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "make"))) {
    return Said(Documents(Utf8ToWide(argv[2]), argc == 4));
  }
  if (command == "conditional" && argc == 3) return Said(ConditionalTransition(Utf8ToWide(argv[2])));
  if (command == "flow" && argc == 3) return Said(Flow(Utf8ToWide(argv[2])));
  if (command == "flowroles" && argc == 4) return Said(FlowRoles(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "flowstep" && argc == 6) {
    return Said(FlowStep(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), Utf8ToWide(argv[4]), Utf8ToWide(argv[5])));
  }
  if (command == "foldercopy" && argc == 3) return Said(FolderCopy(Utf8ToWide(argv[2])));
  if (command == "objops" && (argc == 4 || argc == 5)) {
    return Said(FolderSteps(Utf8ToWide(argv[2]), argv[3], argc == 5 ? Utf8ToWide(argv[4]) : u""));
  }
  if (command == "project" && argc == 3) return Said(ProjectWorkflow(Utf8ToWide(argv[2])));
  if (command == "interlocks" && argc == 3) return Said(ProjectInterlocks(Utf8ToWide(argv[2])));
  if (command == "projectstep" && argc == 4) return Said(ProjectStep(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "doclife" && argc == 5) return Said(DocumentLife(Utf8ToWide(argv[2]), argv[3], argv[4]));
  if (command == "numbering" && argc == 6) {
    return Said(Numbering(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), std::atoi(argv[4]), Utf8ToWide(argv[5])));
  }
  if (command == "doclifecheck" && argc == 4) return Said(DocumentLifeCheck(Utf8ToWide(argv[2]), argv[3]));
  if (command == "docimport" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "hold"))) {
    return Said(DocumentImport(Utf8ToWide(argv[2]), argv[3], Utf8ToWide(argv[4]), argv[5], argc == 7));
  }
  if (command == "docsite" && argc == 7) {
    const std::u16string store = Utf8ToWide(argv[2]);
    BStr setId;
    HRESULT hr = SeedSiteProperty(store, &setId);
    std::vector<VariantValue> site;
    site.emplace_back(Utf8ToWide(argv[6]).c_str());
    if (SUCCEEDED(hr)) hr = DocumentImport(store, argv[3], Utf8ToWide(argv[4]), argv[5], false, setId.Get(), site);
    return Said(hr);
  }
  if (command == "docvalues" && argc == 10) {
    return Said(DocumentValues(Utf8ToWide(argv[2]), argv[3], Utf8ToWide(argv[4]), argv + 5));
  }
  if (command == "docread" && argc == 5) return Said(DocumentRead(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argv[4]));
  if (command == "docsecure" && argc == 5) {
    return Said(DocumentSecure(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argv[4]));
  }
  if (command == "sourceread" && argc == 3) return Said(SourceRead(Utf8ToWide(argv[2])));
  if (command == "ftsearch" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "all"))) {
    return Said(FullTextSearch(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argc == 5));
  }
  if (command == "propsearch" && argc == 6) {
    return Said(PropertySearch(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), Utf8ToWide(argv[4]), Utf8ToWide(argv[5])));
  }
  if (command == "docrevise" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "keep"))) {
    return Said(DocumentRevise(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argv[4], argc == 6));
  }
  if (command == "docrelease" && argc == 4) return Said(DocumentReleaseOnly(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "docpurge" && argc == 4) return Said(DocumentPurge(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "mkfolder" && argc == 4) return Said(MakeFolder(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "doclist" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "main"))) {
    return Said(DocumentList(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), Utf8ToWide(argv[4]), argc == 6));
  }
  if (command == "dochistory" && argc == 4) return Said(DocumentHistory(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "docdelete" && argc == 4) return Said(DocumentDelete(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  if (command == "docsee" && argc == 5) return Said(DocumentSee(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argv[4]));
  if (command == "doclog" && (argc == 4 || argc == 5)) {
    return Said(DocumentLog(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argc == 5 ? argv[4] : nullptr));
  }
  if (command == "conflict" && argc == 2) return Said(Conflict());
  if (command == "storeversion" && (argc == 4 || argc == 5)) {
    return Said(StoreVersion(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argc == 5 ? argv[4] : nullptr));
  }
  if (command == "privileges" && argc == 3) return Said(Privileges(Utf8ToWide(argv[2])));
  if (command == "hasprivileges" && argc >= 4) return Said(HasPrivileges(Utf8ToWide(argv[2]), argc - 3, argv + 3));
  if (command == "ageprivileges" && argc >= 4) return Said(AgePrivileges(Utf8ToWide(argv[2]), argc - 3, argv + 3));
  if (command == "maintain" && argc == 3) return Said(Maintain(Utf8ToWide(argv[2])));
  if (command == "selectionpurge" && argc == 3) return Said(SelectionPurge(Utf8ToWide(argv[2])));
  if (command == "vaultsecure" && argc == 4) return Said(VaultSecure(Utf8ToWide(argv[2]), argv[3]));
  if (command == "trywrite" && argc == 7) {
    return Said(TryWrite(Utf8ToWide(argv[2]), argv[3], argv[4], Utf8ToWide(argv[5]), argv[6]));
  }
  if (command == "vaultstate" && argc == 5) return Said(VaultState(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argv[4]));
  if (command == "configsecure" && argc == 4) return Said(ConfigurationSecure(Utf8ToWide(argv[2]), argv[3]));
  if (command == "configgrant" && argc == 4) return Said(ConfigurationGrant(Utf8ToWide(argv[2]), argv[3]));
  if (command == "tryconfig" && argc == 7) {
    return Said(TryConfiguration(Utf8ToWide(argv[2]), argv[3], argv[4], Utf8ToWide(argv[5]), argv[6]));
  }
  if (command == "configstate" && argc == 4) return Said(ConfigurationState(Utf8ToWide(argv[2]), argv[3]));
  if (command == "worklistgrant" && argc == 4) return Said(WorkListGrant(Utf8ToWide(argv[2]), argv[3]));
  if (command == "upgrade" && argc == 5 && std::string(argv[4]).rfind("cancelat=", 0) == 0) {
    return Said(UpgradeStore(Utf8ToWide(argv[2]), argv[3], false, std::atol(argv[4] + 9)));
  }
  if (command == "upgrade" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "hold"))) {
    return Said(UpgradeStore(Utf8ToWide(argv[2]), argv[3], argc == 5, -1));
  }
  if (command == "userdb" && argc == 4) return Said(UserDatabaseOfServer(BStr(Utf8ToWide(argv[2])), argv[3]));
  if (command == "userrecord" && argc == 7) return Said(UserRecord(BStr(Utf8ToWide(argv[2])), argv + 3));
  if (command == "storeroot" && (argc == 3 || argc == 4)) {
    return Said(StoreRoot(Utf8ToWide(argv[2]), argc == 4 ? argv[3] : ""));
  }
  if (command == "find" && (argc == 4 || argc == 5)) {
    return Said(Find(Utf8ToWide(argv[2]), Utf8ToWide(argv[3]), argc == 5 ? Utf8ToWide(argv[4]) : u""));
  }
  if (command == "session" && argc == 2) return Session();
  if (command == "secwrite" && argc == 6) {
    return Said(SecurityWrite(Utf8ToWide(argv[2]), argv[3], Utf8ToWide(argv[4]), argv[5]));
  }
  if (command == "secstate" && argc == 4) return Said(SecurityState(Utf8ToWide(argv[2]), Utf8ToWide(argv[3])));
  ComPtr<DKSDataStore> store;
  HRESULT hr = MainStore(store);
  if (FAILED(hr)) return Said(hr);
  if (command == "sequence" && argc == 3) return Said(Sequence(store.Get(), BStr(Utf8ToWide(argv[2]))));
  if (command == "peek" && argc == 3) return Said(Peek(store.Get(), BStr(Utf8ToWide(argv[2]))));
  if (command == "user" && argc == 2) return Said(User(store.Get()));
  if (command == "getversion" && argc == 3) return Said(GetVersion(store.Get(), BStr(Utf8ToWide(argv[2]))));
  if (command == "setversion" && argc == 4) {
    return Said(store->SetDataVersion(BStr(Utf8ToWide(argv[2])).Get(), std::atol(argv[3])));
  }
  std::fprintf(stderr, "usage: vaultsvc_client sequence NAME | peek NAME | user | setversion COMPONENT N |\n"
                       "                       getversion COMPONENT | event TEXT | report TEXT | repository |\n"
                       "                       environment STORE | document | doctype | docref | waiting | accounts |\n"
                       "                       folders STORE | find STORE NAME [GONE] |\n"
                       "                       documents STORE [make] | foldercopy STORE |\n"
                       "                       doclife STORE FIRST SECOND | doclifecheck STORE LAST |\n"
                       "                       numbering STORE SCRIPT REVISIONS NAME |\n"
                       "                       docimport STORE FILE NAME TYPE [hold] | docread STORE NAME FILE |\n"
                       "                       docsite STORE FILE NAME TYPE VALUE |\n"
                       "                       docvalues STORE FILE NAME DATE RATIO OFFSET SEALED COST |\n"
                       "                       docsecure STORE NAME HEX | docsee STORE NAME FILE | conditional STORE |\n"
                       "                       ftsearch STORE WORD [all] | sourceread STORE |\n"
                       "                       propsearch STORE SET PROPERTY VALUE | docrevise STORE NAME FILE [keep] |\n"
                       "                       docrelease STORE NAME | docpurge STORE NAME | mkfolder STORE NAME |\n"
                       "                       doclist STORE FOLDER NAME [main] |\n"
                       "                       dochistory STORE NAME | docdelete STORE NAME |\n"
                       "                       project STORE | projectstep STORE ID |\n"
                       "                       conflict | storeversion STORE COMPONENT [N] | privileges STORE |\n"
                       "                       hasprivileges STORE KEY... | ageprivileges STORE KEY... |\n"
                       "                       vaultsecure STORE HEX |\n"
                       "                       trywrite STORE WHAT TEXT DOC TYPE | vaultstate STORE DOC TYPE |\n"
                       "                       configsecure STORE HEX |\n"
                       "                       configgrant STORE SD | worklistgrant STORE SD |\n"
                       "                       tryconfig STORE WHAT TEXT DOC TYPE | configstate STORE TYPE |\n"
                       "                       userdb NAME MODULE | upgrade STORE MODULE [hold | cancelat=N] |\n"
                       "                       userrecord NAME INITIALS TITLE DESCRIPTION UNIT | session |\n"
                       "                       crowdtype STORE | crowd STORE FOLDER TAG COUNT TYPE [hold] |\n"
                       "                       crowdcount STORE FOLDER | newfolder STORE NAME |\n"
                       "                       secwrite STORE WHAT PATH ARGUMENT | secstate STORE PATH\n");
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !CvRpcLoaded()) return 3;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  const int status = Run(argv[1], argc, argv);
  CoUninitialize();
  return status;
}
