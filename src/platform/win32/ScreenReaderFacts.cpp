/*
 * Answers screen readers for native windows by laying facts about a window over the accessibility
 * object the system supplies. DescribeToScreenReaders subclasses a window; when WM_GETOBJECT asks
 * for its client area, the subclass procedure hands out a FactsObject, which answers from the
 * facts that are set and passes other questions to the system's object. The window and the objects
 * readers hold share one Subject, which WM_NCDESTROY marks dead, so that later questions are
 * refused. The readerfacts functions build the facts for kinds of control, and
 * DescribeDialogToScreenReaders chooses among them for a dialog's children.
 */
#include "platform/win32/ScreenReaderFacts.h"

#include <commctrl.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <utility>

namespace tarnwell {

namespace {

using Microsoft::WRL::ComPtr;

// mingw's import library declares IID_IAccessible as a function; the
// header's own declaration is the interface's real identity.
const IID& kAccessibleId = __uuidof(IAccessible);
// The procedure and this id together identify the subclass, so installing and removing it must use
// the same pair.
constexpr UINT_PTR kSubclassId = 0x7A11;
// Only its presence counts: set means expanded, absent means collapsed.
constexpr wchar_t kExpandedProperty[] = L"Tarnwell.Expanded";
// The facts a described window answers with, while it is described.
constexpr wchar_t kFactsProperty[] = L"Tarnwell.ReaderFacts";

// The facts of one window, shared by the window and every object a reader
// holds: a reader may keep its object after the window is gone.
struct Subject {
  // Handed to the facts' callbacks; valid only while Alive is true.
  HWND Window = nullptr;
  ScreenReaderFacts Facts;
  // Goes false once, at WM_NCDESTROY, and never back.
  bool Alive = true;
};

// A reader asks about the object itself or about a numbered element inside it. The facts describe
// only the window itself, so other children go to the system's object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Gives the caller a BSTR to free. Empty text becomes a null string with S_FALSE, which tells a
// reader that there is none; the system's text is not used in its place.
HRESULT Text(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The facts over the system's object for the window. A COM object: its
// reference count owns it, and Release deletes it (COM interfaces have no
// destructor of their own).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FactsObject final : public IAccessible {
 public:
  // The new object already carries one reference, its creator's. The system object must not be
  // null, as the methods call through it unchecked.
  FactsObject(ComPtr<IAccessible> system, std::shared_ptr<const Subject> subject)
      : system_(std::move(system)), subject_(std::move(subject)) {}
  FactsObject(const FactsObject&) = delete;
  FactsObject& operator=(const FactsObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Only what this class implements is handed out. Passing other requests on to the system's
    // object would let a reader reach an object that knows nothing of the facts.
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == kAccessibleId) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // No late binding: readers call the interface itself.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // The text getters share one order: refuse when the window is gone, then use the fact if it is
  // set and the window itself is meant, else ask the system. A fact that is set wins even when its
  // text is empty.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    if (IsSelf(child) && subject_->Facts.Name) return Text(subject_->Facts.Name(subject_->Window), out);
    return system_->get_accName(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    if (IsSelf(child) && subject_->Facts.Description) {
      return Text(subject_->Facts.Description(subject_->Window), out);
    }
    return system_->get_accDescription(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    if (IsSelf(child) && subject_->Facts.Value) return Text(subject_->Facts.Value(subject_->Window), out);
    return system_->get_accValue(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    if (out == nullptr) return E_POINTER;
    // A role of 0 means none was given, and the system's role stands.
    if (IsSelf(child) && subject_->Facts.Role != 0) {
      out->vt = VT_I4;
      out->lVal = subject_->Facts.Role;
      return S_OK;
    }
    return system_->get_accRole(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    if (out == nullptr) return E_POINTER;
    // The system's state comes first and the fact's bits are added, so a fact can set a bit but
    // never clear one. A focused (0x4), focusable (0x100000) button that is also the default
    // (0x100) reports 0x100104. If the system's answer fails or is no VT_I4, the fact's bits stand
    // alone.
    const HRESULT system = system_->get_accState(child, out);
    if (!IsSelf(child) || !subject_->Facts.State) return system;
    long state = SUCCEEDED(system) && out->vt == VT_I4 ? out->lVal : 0;
    state |= subject_->Facts.State(subject_->Window);
    out->vt = VT_I4;
    out->lVal = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    // The action's name depends on Act, not on DefaultAction, so a reader is not offered this name
    // without the action behind it.
    if (IsSelf(child) && subject_->Facts.Act) return Text(subject_->Facts.DefaultAction, out);
    return system_->get_accDefaultAction(child, out);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    if (IsSelf(child) && subject_->Facts.Act) {
      // S_OK means that Act was called, not that its effect is complete: PostClick returns before
      // the button has handled its click.
      subject_->Facts.Act(subject_->Window);
      return S_OK;
    }
    return system_->accDoDefaultAction(child);
  }

  // The rest is the system's: place, focus, navigation, children.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override { return Forward(&IAccessible::get_accParent, out); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* out) override {
    return Forward(&IAccessible::get_accChildCount, out);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return Forward(&IAccessible::get_accChild, child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
    return Forward(&IAccessible::get_accHelp, child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return Forward(&IAccessible::get_accHelpTopic, file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
    return Forward(&IAccessible::get_accKeyboardShortcut, child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override { return Forward(&IAccessible::get_accFocus, out); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    return Forward(&IAccessible::get_accSelection, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    return Forward(&IAccessible::accSelect, flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return Forward(&IAccessible::accLocation, left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* out) override {
    return Forward(&IAccessible::accNavigate, direction, start, out);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    return Forward(&IAccessible::accHitTest, x, y, out);
  }
  // Setting a name or value reaches only the system's object; a Name or Value fact goes on
  // answering as before.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return Forward(&IAccessible::put_accName, child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return Forward(&IAccessible::put_accValue, child, value);
  }

 private:
  // Private, so that the object can be neither placed on the stack nor deleted from outside:
  // Release is the only way out.
  ~FactsObject() = default;

  // Calls the given method on the system's object after the same check for a gone window. Out
  // pointers pass through unchanged, so the system writes straight into the caller's variables.
  template <typename Method, typename... Args>
  HRESULT Forward(Method method, Args... args) {
    if (!subject_->Alive) return CO_E_OBJNOTCONNECTED;
    return (system_.Get()->*method)(args...);
  }

  // Starts at the creator's own reference, which Answer gives up once the object has been handed
  // over.
  std::atomic<ULONG> references_{1};
  ComPtr<IAccessible> system_;
  // Keeps the Subject in memory after the window has freed its own share, so Alive can still be
  // read then.
  std::shared_ptr<const Subject> subject_;
};
#pragma GCC diagnostic pop

// The system's object for the client area: the control's own when it has
// one (some common controls answer readers themselves), else the standard one.
ComPtr<IAccessible> SystemObject(HWND window, WPARAM wParam, LPARAM lParam) {
  ComPtr<IAccessible> system;
  // Asks the next procedure in the chain; sending the message to the window again would come back
  // to Answer without end.
  const LRESULT own = ::DefSubclassProc(window, WM_GETOBJECT, wParam, lParam);
  // A positive result stands for an object and can be turned into one only once; zero means the
  // control has none of its own.
  if (own > 0 && SUCCEEDED(::ObjectFromLresult(own, kAccessibleId, wParam, reinterpret_cast<void**>(system.GetAddressOf())))) {
    return system;
  }
  // GetAddressOf does not release what the pointer holds, so it is emptied before the second
  // attempt.
  system.Reset();
  ::CreateStdAccessibleObject(window, OBJID_CLIENT, kAccessibleId, reinterpret_cast<void**>(system.GetAddressOf()));
  // Null when both ways failed; the caller must check.
  return system;
}

// The data is a heap-allocated shared_ptr that belongs to the subclass from a successful
// SetWindowSubclass until WM_NCDESTROY.
LRESULT CALLBACK Answer(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/, DWORD_PTR data) {
  auto* held = reinterpret_cast<std::shared_ptr<Subject>*>(data);
  switch (message) {
    case WM_GETOBJECT:
      // The object id is a signed 32-bit number, OBJID_CLIENT being -4. It may arrive in a 64-bit
      // lParam as 0xFFFFFFFC without its sign; cutting it to 32 bits first gives -4 either way.
      if (static_cast<LONG>(static_cast<DWORD>(lParam)) == OBJID_CLIENT) {
        ComPtr<IAccessible> system = SystemObject(window, wParam, lParam);
        if (!system) break;
        auto* object = new FactsObject(std::move(system), *held);
        const LRESULT answer = ::LresultFromObject(kAccessibleId, wParam, object);
        // LresultFromObject takes the references it needs. If it failed, this release deletes the
        // object.
        object->Release();
        // Without COM on this thread the object cannot be handed over: the
        // system's own answer is better than none.
        if (answer > 0) return answer;
        // The message is passed on anew below, because the result SystemObject received may
        // already be used up.
        break;
      }
      break;
    // The last message a window receives, so nothing can need the subclass or its properties
    // afterwards.
    case WM_NCDESTROY: {
      ::RemoveWindowSubclass(window, &Answer, kSubclassId);
      ::RemovePropW(window, kExpandedProperty);
      ::RemovePropW(window, kFactsProperty);
      // Takes the window's share back and frees it on return. Alive must be cleared before that,
      // while the Subject is certain to exist; objects still held by readers see the change
      // through their own shares.
      const std::unique_ptr<std::shared_ptr<Subject>> owned(held);
      (*owned)->Alive = false;
      return ::DefSubclassProc(window, message, wParam, lParam);
    }
    default: break;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

// Asked afresh each time, because the default moves among a dialog's buttons with the focus.
bool IsDefaultButton(HWND button) {
  return (::SendMessageW(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
}

// As a keyboard user would: the focus moves through the dialog manager, so
// that the default follows it (a click's own SetFocus does not move it), and
// then the button is pressed.
void PostClick(HWND button) {
  ::SendMessageW(::GetParent(button), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
  ::PostMessageW(button, BM_CLICK, 0, 0);
}

}  // namespace

// Must run on the window's own thread, as a window cannot be subclassed from another. A second
// call replaces the facts as a whole and merges nothing, so special facts for a dialog's control
// must be given after DescribeDialogToScreenReaders, not before.
void DescribeToScreenReaders(HWND window, ScreenReaderFacts facts) {
  if (auto* before = static_cast<Subject*>(::GetPropW(window, kFactsProperty))) {
    // The earlier facts give way; objects a reader holds say these.
    before->Facts = std::move(facts);
    return;
  }
  auto subject = std::make_shared<Subject>();
  subject->Window = window;
  subject->Facts = std::move(facts);
  // Taken before the move below empties subject.
  Subject* const described = subject.get();
  auto held = std::make_unique<std::shared_ptr<Subject>>(std::move(subject));
  // On failure held frees everything, and the window keeps the system's answers.
  if (!::SetWindowSubclass(window, &Answer, kSubclassId, reinterpret_cast<DWORD_PTR>(held.get()))) return;
  // Only now does the subclass own the pointer; Answer frees it at WM_NCDESTROY.
  held.release();
  ::SetPropW(window, kFactsProperty, described);
}

// Visits the direct children in Z order, which must put a label before the edit it names. Controls
// of other classes are left to the system.
void DescribeDialogToScreenReaders(HWND dialog, std::function<std::wstring(HWND)> message) {
  DescribeToScreenReaders(dialog, readerfacts::Dialog(std::move(message)));
  std::wstring label;  // the last label's text, which names the edit after it
  for (HWND control = ::GetWindow(dialog, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
    wchar_t name[32] = {};
    ::GetClassNameW(control, name, 32);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
    if (::lstrcmpiW(name, WC_STATICW) == 0) {
      // The type is a number within the masked bits, not a flag, so it is compared whole.
      if ((style & SS_TYPEMASK) == SS_ICON) {
        DescribeToScreenReaders(control, readerfacts::Graphic());
      } else {
        DescribeToScreenReaders(control, readerfacts::Label());
        label = WindowTextWide(control);
      }
    } else if (::lstrcmpiW(name, WC_EDITW) == 0) {
      // The label's text is copied here. It stays current until the next label, so an icon in
      // between does not disturb it.
      DescribeToScreenReaders(control, readerfacts::Edit(label));
    } else if (::lstrcmpiW(name, WC_BUTTONW) == 0) {
      switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: DescribeToScreenReaders(control, readerfacts::PushButton()); break;
        case BS_COMMANDLINK:
        case BS_DEFCOMMANDLINK: DescribeToScreenReaders(control, readerfacts::CommandLink()); break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: DescribeToScreenReaders(control, readerfacts::CheckBox()); break;
        // Radio buttons, group boxes and other types keep the system's answers.
        default: break;
      }
    }
  }
}

std::wstring WindowTextWide(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // One more character for the terminating zero that GetWindowTextW writes.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // The reported length may exceed the real one, so the text is cut to the count actually copied.
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// Drops the & that marks an access key and keeps the character after it: "&Save" gives "Save",
// "Save && Exit" gives "Save & Exit". A lone & at the very end stays.
std::wstring WithoutMnemonics(const std::wstring& caption) {
  std::wstring text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return text;
}

// Keeps only what stands outside angle brackets. A closing bracket with no opening one before it
// is ordinary text, so "a > b" comes through unchanged.
std::wstring WithoutLinkMarkup(const std::wstring& markup) {
  std::wstring visible;
  bool inTag = false;
  for (const wchar_t c : markup) {
    if (c == L'<') {
      inTag = true;
    } else if (c == L'>' && inTag) {
      inTag = false;
    } else if (!inTag) {
      visible += c;
    }
  }
  return visible;
}

namespace readerfacts {

ScreenReaderFacts Dialog(std::function<std::wstring(HWND)> message) {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_DIALOG;
  facts.Name = &WindowTextWide;
  // Without a message the fact is still set, to empty text, so the reader hears no description
  // instead of the system's.
  facts.Description = message ? std::move(message) : [](HWND) { return std::wstring(); };
  return facts;
}

ScreenReaderFacts Graphic() {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_GRAPHIC;
  // Set but empty, which keeps the system's name for the control from being read out.
  facts.Name = [](HWND) { return std::wstring(); };
  return facts;
}

ScreenReaderFacts Label() {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_STATICTEXT;
  facts.Name = &WindowTextWide;
  return facts;
}

ScreenReaderFacts PushButton() {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_PUSHBUTTON;
  // The caption is read at each question, so a changed caption needs no new description.
  facts.Name = [](HWND button) { return WithoutMnemonics(WindowTextWide(button)); };
  facts.State = [](HWND button) { return IsDefaultButton(button) ? STATE_SYSTEM_DEFAULT : 0L; };
  facts.DefaultAction = L"Press";
  facts.Act = &PostClick;
  return facts;
}

ScreenReaderFacts CommandLink() {
  ScreenReaderFacts facts = PushButton();
  facts.Description = [](HWND link) {
    const auto length = static_cast<std::size_t>(::SendMessageW(link, BCM_GETNOTELENGTH, 0, 0));
    std::wstring note(length + 1, L'\0');
    // Goes in as the buffer's size in characters, terminator included: a note of 12 characters
    // needs 13.
    DWORD size = static_cast<DWORD>(note.size());
    if (!::SendMessageW(link, BCM_GETNOTE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(note.data()))) {
      return std::wstring();
    }
    // Cuts off the terminator.
    note.resize(length);
    return note;
  };
  return facts;
}

ScreenReaderFacts Expander() {
  ScreenReaderFacts facts = PushButton();
  // Replaces the push button's State, so the default bit has to be added here again.
  facts.State = [](HWND expander) {
    const long expanded = ::GetPropW(expander, kExpandedProperty) != nullptr ? STATE_SYSTEM_EXPANDED
                                                                              : STATE_SYSTEM_COLLAPSED;
    return expanded | (IsDefaultButton(expander) ? STATE_SYSTEM_DEFAULT : 0L);
  };
  return facts;
}

ScreenReaderFacts ProgressBar(std::wstring name) {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_PROGRESSBAR;
  facts.Name = [name = std::move(name)](HWND) { return name; };
  // The share of the range covered, rounded down: from 100 to 300, position 150 gives 50 * 100 /
  // 200 = 25%. The 64-bit arithmetic keeps the multiplication from overflowing, and an empty range
  // gives 0% instead of dividing by zero.
  facts.Value = [](HWND bar) {
    PBRANGE range{};
    ::SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const auto position = static_cast<long long>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
    const long long span = static_cast<long long>(range.iHigh) - range.iLow;
    const long long percent = span > 0 ? (position - range.iLow) * 100 / span : 0;
    return std::to_wstring(percent) + L"%";
  };
  return facts;
}

ScreenReaderFacts Link(std::function<void(HWND)> open) {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_LINK;
  facts.Name = [](HWND link) { return WithoutLinkMarkup(WindowTextWide(link)); };
  facts.DefaultAction = L"Jump";
  // If open is empty, FactsObject leaves both the action and its name to the system.
  facts.Act = std::move(open);
  return facts;
}

ScreenReaderFacts CheckBox() {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_CHECKBUTTON;
  facts.Name = [](HWND box) { return WithoutMnemonics(WindowTextWide(box)); };
  facts.State = [](HWND box) {
    return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? STATE_SYSTEM_CHECKED : 0L;
  };
  facts.DefaultAction = L"Check";
  facts.Act = &PostClick;
  return facts;
}

ScreenReaderFacts Edit(std::wstring label) {
  ScreenReaderFacts facts;
  facts.Role = ROLE_SYSTEM_TEXT;
  // Stripped and copied once; a later change to the label's text is not followed.
  facts.Name = [label = WithoutMnemonics(label)](HWND) { return label; };
  facts.Value = &WindowTextWide;
  return facts;
}

// The property changes before the event is sent, because a reader may ask for the state as soon as
// it hears of the change. The stored 1 only has to differ from null, which GetPropW returns for a
// missing property.
void SetExpanded(HWND expander, bool expanded) {
  if (expanded) {
    ::SetPropW(expander, kExpandedProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
  } else {
    ::RemovePropW(expander, kExpandedProperty);
  }
  ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, expander, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace readerfacts

}  // namespace tarnwell
