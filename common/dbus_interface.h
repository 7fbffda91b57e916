#pragma once
// The worker's D-Bus interface, shared by the worker and its callers.
//
//   bus name   org.quillmark.Pagewright                  (the type library)
//   object     /org/quillmark/Pagewright, interface org.quillmark.Pagewright.clsDoc:
//                CreateInstance() -> o   a new job object for the calling connection
//   objects    /org/quillmark/Pagewright/clsDoc/N, interface org.quillmark.Pagewright._clsDoc:
//                the 46 settings as read-write string properties named by their
//                setup.ini keys (D-Bus names are ASCII; each carries its own name in
//                the annotation org.quillmark.Pagewright.Name), DocPath, DocFileName,
//                DocOutLocation (s), Callback (o: the caller's IPagewrightEvents
//                object on the connection that stores it; "/" for none),
//                Execute(s FuncID), Release(), and GetValue(s)/PutValue(s, s), which
//                take a setting by its own name or by its key. Only the connection
//                that created an object may use it (others get
//                org.freedesktop.DBus.Error.AccessDenied; introspection is open).
//                Execute answers an identifier other than "0", "YeMei", "YeMian" and
//                "ZiHao" with org.quillmark.Pagewright.Error.UnknownFunction.
//   events     org.quillmark.Pagewright.IPagewrightEvents, implemented by the caller
//              at the object stored in Callback: Message(s, s, s, s, s) and
//              Error(n, s), each waiting for the caller's reply, and
//              DocumentDone(s fileName, s outputPath, b written, s reason) after each
//              document's "100", sent without asking for a reply (a caller that does
//              not implement it loses nothing and does not slow the run).
#include <string>
#include <string_view>

namespace quillmark::dbus {

inline constexpr std::string_view kServiceName = "org.quillmark.Pagewright";
inline constexpr std::string_view kFactoryPath = "/org/quillmark/Pagewright";
inline constexpr std::string_view kObjectPathPrefix = "/org/quillmark/Pagewright/clsDoc/";
inline constexpr std::string_view kFactoryInterface = "org.quillmark.Pagewright.clsDoc";
inline constexpr std::string_view kJobInterface = "org.quillmark.Pagewright._clsDoc";
inline constexpr std::string_view kEventsInterface = "org.quillmark.Pagewright.IPagewrightEvents";
inline constexpr std::string_view kNoCallback = "/";
inline constexpr std::string_view kUnknownFunctionError =
    "org.quillmark.Pagewright.Error.UnknownFunction";

// Introspection XML of each interface (an <interface> element each).
std::string FactoryInterfaceXml();
std::string JobInterfaceXml();
std::string EventsInterfaceXml();

} // namespace quillmark::dbus
