// ks-test-command-contract: prints what the interface may rely on from the
// core, as one JSON object, for the contract test (tests/contract/):
//   {"commands": [every name of build_command_table(), sorted],
//    "records": {"RecordName": [its field names in order], …},
//    "events": {"event:name": its payload's record name, "boolean" or "string", …},
//    "setupItems": [the ids of the installable components, in install order],
//    "aiProviders": [{"key", "baseUrl", "model"} of each AI provider preset, in order]}
// The records are those listed below, the event payloads, and every record
// inside them.
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/account_commands.h"
#include "account/account_store.h"
#include "ai/ai_client.h"
#include "ai/diagnosis.h"
#include "app/command_list.h"
#include "builder/build_types.h"
#include "endpoints/pending_restore.h"
#include "endpoints/rewriter.h"
#include "endpoints/scanner.h"
#include "icons/icon_options.h"
#include "project/project_config.h"
#include "project/project_model.h"
#include "remote/remote_check.h"
#include "settings/settings.h"
#include "settings/settings_commands.h"
#include "signing/keystore_generation.h"
#include "signing/keystore_info.h"
#include "setup/env_report.h"
#include "setup/installers.h"
#include "setup/setup_runner.h"

namespace ks {
namespace {

template <class... Records>
struct RecordList {};

// Every record that crosses the command surface as a command's argument or
// answer. Records inside them (the RemoteMac of Settings, …) are found through
// their fields. A command that takes or gives a new record adds it here.
using CommandRecords =
    RecordList<Settings, GlobalSettings, ProjectInfo, ConfigUpdate, ConfigChange, EndpointFinding, Change, IconOptions,
               EnvReport, ai::DiagnoseRequest, ai::Diagnosis, KeystoreRequest, KeystoreInfo, account::AccountStatus,
               account::Agreement, account::LoginTicket, RemoteCheckResult, BuildRequest, BuildTask, BuildDone>;

// Every event the core sends, with its payload's type. A new event, or a
// payload of another type, is changed here and in the interface's
// EventPayloads (ui/src/stores/events.ts).
template <class Payload>
struct Event {
  std::string_view name;
};
constexpr auto kEvents = std::tuple{Event<LogLine>{"build:log"},
                                    Event<BuildTask>{"build:task"},
                                    Event<BuildDone>{"build:done"},
                                    Event<LogLine>{"setup:log"},
                                    Event<SetupItem>{"setup:item"},
                                    Event<bool>{"setup:done"},
                                    Event<LogLine>{"ai:log"},
                                    Event<bool>{"ai:done"},
                                    Event<std::string>{kPendingRestoreEvent},
                                    Event<std::string>{kKeptSettingsEvent}};

using FieldNames = std::map<std::string, std::vector<std::string>>;

template <class T>
void add_record(FieldNames& out);

// Walks a field's type down to the records it holds (in an optional, a list
// or a map); other types hold none.
template <class T>
struct Holds {
  static void add(FieldNames& out) {
    if constexpr (JsonRecord<T>) add_record<T>(out);
  }
};
template <class T>
struct Holds<std::optional<T>> : Holds<T> {};
template <class T>
struct Holds<std::vector<T>> : Holds<T> {};
template <class T>
struct Holds<std::map<std::string, T>> : Holds<T> {};

template <class T>
void add_record(FieldNames& out) {
  const std::string name(T::record_name);
  if (out.contains(name)) return;
  std::vector<std::string>& fields = out[name];
  std::apply(
      [&](const auto&... field) {
        (fields.emplace_back(field.key), ...);
        (Holds<std::remove_cvref_t<decltype(std::declval<T>().*(field.member))>>::add(out), ...);
      },
      T::fields);
}

template <class... Records>
FieldNames record_fields(RecordList<Records...>) {
  FieldNames out;
  (add_record<Records>(out), ...);
  return out;
}

template <class Payload>
std::string payload_name() {
  if constexpr (JsonRecord<Payload>)
    return std::string(Payload::record_name);
  else if constexpr (std::is_same_v<Payload, bool>)
    return "boolean";
  else {
    static_assert(std::is_same_v<Payload, std::string>, "an event payload is a record, a bool or a string");
    return "string";
  }
}

// The events' names with their payload types; their records go into `records`.
Json event_payloads(FieldNames& records) {
  Json events = Json::object();
  std::apply(
      [&](const auto&... event) {
        (
            [&]<class Payload>(const Event<Payload>& one) {
              events[std::string(one.name)] = payload_name<Payload>();
              Holds<Payload>::add(records);
            }(event),
            ...);
      },
      kEvents);
  return events;
}

}  // namespace
}  // namespace ks

int main() {
  ks::FieldNames fields_of = ks::record_fields(ks::CommandRecords{});
  const ks::Json events = ks::event_payloads(fields_of);
  ks::Json records = ks::Json::object();
  for (const auto& [name, fields] : fields_of) records[name] = fields;
  ks::Json setup_items = ks::Json::array();
  for (const ks::SetupComponent& component : ks::setup_components()) setup_items.push_back(std::string(component.id));
  ks::Json providers = ks::Json::array();
  for (const ks::ai::AiProviderPreset& preset : ks::ai::ai_provider_presets()) {
    providers.push_back({{"key", preset.provider}, {"baseUrl", preset.base_url}, {"model", preset.model}});
  }
  const ks::Json contract = {{"commands", ks::build_command_table().names()},
                             {"records", records},
                             {"events", events},
                             {"setupItems", setup_items},
                             {"aiProviders", providers}};
  std::cout << contract.dump(2) << '\n';
}
