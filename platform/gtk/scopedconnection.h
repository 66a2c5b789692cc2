#pragma once
// Signal connections that end with their owner, so that no handler outlives the object it
// calls: a sigc++ connection, and GObject handlers connected by id on one instance.
#include <glib-object.h>
#include <sigc++/connection.h>

#include <initializer_list>
#include <vector>

namespace pattario {

class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(sigc::connection connection) : m_connection(connection) {}
  ~ScopedConnection() { m_connection.disconnect(); }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  // Taking another connection ends the one held.
  ScopedConnection& operator=(sigc::connection connection) {
    m_connection.disconnect();
    m_connection = connection;
    return *this;
  }

  bool connected() const { return m_connection.connected(); }
  void disconnect() { m_connection.disconnect(); }

 private:
  sigc::connection m_connection;
};

// Handlers of one GObject (which outlives them), by the ids g_signal_connect gave.
class ScopedHandlers {
 public:
  ScopedHandlers() = default;
  ScopedHandlers(gpointer instance, std::initializer_list<gulong> ids)
      : m_instance(instance), m_ids(ids) {}
  ~ScopedHandlers() { Disconnect(); }
  ScopedHandlers(const ScopedHandlers&) = delete;
  ScopedHandlers& operator=(const ScopedHandlers&) = delete;
  ScopedHandlers& operator=(ScopedHandlers&& other) noexcept {
    Disconnect();
    m_instance = other.m_instance;
    m_ids = std::move(other.m_ids);
    other.m_ids.clear();
    return *this;
  }

 private:
  void Disconnect() {
    for (gulong id : m_ids) g_signal_handler_disconnect(m_instance, id);
    m_ids.clear();
  }

  gpointer m_instance = nullptr;
  std::vector<gulong> m_ids;
};

}  // namespace pattario
