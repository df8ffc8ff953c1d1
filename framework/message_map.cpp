/*
 * Looks a message up in a class's table, then in its bases' tables, and stops at the first
 * matching row.
 */
#include "framework/message_map.h"

bool MessageEntry::matches(UINT message, UINT notifyCode, UINT controlId) const {
    if (message < firstMessage || message > lastMessage) {
        return false;
    }
    // For other messages code and id are ignored; routeMessage passes 0 for both.
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        return code == notifyCode && id == controlId;
    }
    return true;
}

const MessageEntry* MessageMap::find(UINT message, UINT notifyCode, UINT controlId) const {
    for (const MessageMap* map = this; map != nullptr; map = map->base) {
        for (const MessageEntry& entry : map->entries) {
            if (entry.matches(message, notifyCode, controlId)) {
                return &entry;
            }
        }
    }
    return nullptr;
}
