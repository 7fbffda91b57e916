/*
 * Builds the introspection XML for the worker's three D-Bus interfaces: the factory with
 * CreateInstance, the per-job object, and the events interface a caller implements. Each function
 * returns one <interface> element indented for nesting inside a node element. Only the job
 * interface is assembled from data, one property per entry of kJobSettings, so a setting added to
 * that table appears on the bus with no change here.
 */
#include "common/dbus_interface.h"

#include "common/job_settings.h"

namespace quillmark::dbus {

std::string FactoryInterfaceXml() {
  return "  <interface name=\"" + std::string(kFactoryInterface) +
         "\">\n"
         "    <method name=\"CreateInstance\">\n"
         "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

std::string JobInterfaceXml() {
  std::string xml = "  <interface name=\"" + std::string(kJobInterface) + "\">\n";
  // Generated from the settings table, so the interface cannot drift from it.
  for (const JobSettingInfo &s : kJobSettings) {
    // The setup.ini key becomes the property name. Every setting is a read-write string whatever
    // value it holds, since job values are converted only when an operation uses them.
    xml += "    <property name=\"" + std::string(s.key) + "\" type=\"s\" access=\"readwrite\">\n";
    // The setting's own name travels in an annotation, because it is not used as a D-Bus member
    // name; GetValue and PutValue accept either form.
    xml += "      <annotation name=\"org.quillmark.Pagewright.Name\" value=\"" +
           std::string(s.name) + "\"/>\n";
    xml += "    </property>\n";
  }
  // After the settings come the fixed members. Document path, file name and output location are
  // strings. Callback is an object path. Execute takes the function identifier as a string, and
  // GetValue/PutValue pass a name and a value as strings.
  xml += "    <property name=\"DocPath\" type=\"s\" access=\"readwrite\"/>\n"
         "    <property name=\"DocFileName\" type=\"s\" access=\"readwrite\"/>\n"
         "    <property name=\"DocOutLocation\" type=\"s\" access=\"readwrite\"/>\n"
         "    <property name=\"Callback\" type=\"o\" access=\"readwrite\"/>\n"
         "    <method name=\"Execute\">\n"
         "      <arg name=\"FuncID\" type=\"s\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"Release\"/>\n"
         "    <method name=\"GetValue\">\n"
         "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"value\" type=\"s\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"PutValue\">\n"
         "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"value\" type=\"s\" direction=\"in\"/>\n"
         "    </method>\n"
         "  </interface>\n";
  return xml;
}

// DocumentDone alone carries the NoReply annotation, so the worker need not wait on it. Message
// and Error are plain calls, answered by the caller.
std::string EventsInterfaceXml() {
  return "  <interface name=\"" + std::string(kEventsInterface) +
         "\">\n"
         "    <method name=\"Message\">\n"
         "      <arg name=\"msgid\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"msg\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"curDocNum\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"allDocNum\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"docName\" type=\"s\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"Error\">\n"
         "      <arg name=\"errID\" type=\"n\" direction=\"in\"/>\n"
         "      <arg name=\"errMsg\" type=\"s\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"DocumentDone\">\n"
         "      <arg name=\"fileName\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"outputPath\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"written\" type=\"b\" direction=\"in\"/>\n"
         "      <arg name=\"reason\" type=\"s\" direction=\"in\"/>\n"
         "      <annotation name=\"org.freedesktop.DBus.Method.NoReply\" value=\"true\"/>\n"
         "    </method>\n"
         "  </interface>\n";
}

} // namespace quillmark::dbus
