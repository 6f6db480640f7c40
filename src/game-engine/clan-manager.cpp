/*
 * Sends crew requests in one pattern: params lays an operation's own fields over the default
 * parameters, and RequestManager posts or gets the result with one callback for success and one
 * for failure. The success callback drops the reply. The failure callback is silent for
 * getClanMembers and reports a fixed text elsewhere. The operations share no state and need no
 * order among themselves.
 */
#include "game-engine/clan-manager.h"

#include "game-engine/device-helpers.h"
#include "game-engine/helpers.h"
#include "game-engine/korvanel-api.h"
#include "game-engine/request-manager.h"
#include "game-engine/user.h"
#include "platform/core/log.h"

namespace engine {

using platform::Value;

constinit const Module kClanManagerModule{"game-engine/clan-manager", {&kRequestManagerModule, &kDeviceHelpersModule},
                                          [] { ClanManager::config = Value(); }};

namespace {

const ReplyCallback kIgnore = [](const Value&) {};
// The callback keeps the pointer, not a copy of the text, and runs after the caller has returned,
// so pass a string literal. The same holds for logLine.
ReplyCallback errorBlock(const char* text) {
  return [text](const Value& reply) { printError(text, reply); };
}
ReplyCallback logLine(const char* text) {
  return [text](const Value&) { platform::log(text); };
}

// The caller's fields are written last, so a key present in both takes the caller's value. An
// empty object sends the defaults alone.
Value params(Value own) {
  Value p = getDefaultParams();
  for (auto it = own.begin(); it != own.end(); ++it) p[it.key()] = it.value();
  return p;
}

Value crewFields(const Value& name, const Value& message, const Value& requirement, const Value& shield,
                 const Value& type) {
  // "messsage" is the server's own spelling.
  return {{"name", name}, {"messsage", message}, {"requirement", requirement}, {"shield", shield}, {"type", type}};
}

}  // namespace

void ClanManager::getClanMembers(const Value& clanId) {
  RequestManager::sendPost(KORVANEL_API_GET_CLAN, params({{"clan_id", clanId}}), kIgnore, kIgnore);
}

void ClanManager::joinClan(const Value& clanId) {
  RequestManager::sendPost(KORVANEL_API_JOIN_CLAN, params({{"clan_id", clanId}}), kIgnore, errorBlock("error joining clan"));
}

// Without a user or a crew the clan_id key is left out, not sent as null, and the request still
// goes out.
void ClanManager::leaveClan() {
  Value own = Value::object();
  if (globalAppUser && globalAppUser->hasClan()) own["clan_id"] = globalAppUser->getClanId();
  RequestManager::sendPost(KORVANEL_API_LEAVE_CLAN, params(std::move(own)), kIgnore, errorBlock("error leaving clan"));
}

void ClanManager::createClan(const Value& name, const Value& message, const Value& requirement, const Value& shield,
                             const Value& type) {
  RequestManager::sendPost(KORVANEL_API_CREATE_CLAN, params(crewFields(name, message, requirement, shield, type)),
                           kIgnore, logLine("can't find clan"));
}

void ClanManager::editClan(const Value& name, const Value& message, const Value& requirement, const Value& shield,
                           const Value& type) {
  RequestManager::sendPost(KORVANEL_API_EDIT_CLAN, params(crewFields(name, message, requirement, shield, type)),
                           kIgnore, logLine("can't find clan"));
}

void ClanManager::findClan(const Value& name) {
  RequestManager::sendPost(KORVANEL_API_FIND_CLAN, params({{"name", name}}), kIgnore, logLine("can't find clan"));
}

void ClanManager::getClans(const std::optional<Value>& level) {
  Value own = Value::object();
  // No level means no level key at all, which the server can tell from a level of 0.
  if (level) own["level"] = *level;
  RequestManager::sendGet(KORVANEL_API_GET_CLANS, params(std::move(own)), kIgnore, logLine("can't find clan"));
}

}  // namespace engine
