#pragma once
#include <windows.h>

struct IHost;
struct IStripSite;

// What the strip component hands to its web pages, web search and settings panel. All of it runs on the strip
// thread except StripFriendWindowVisible, which any thread may ask.

// Component start (control kinds) and the strip thread's start and end (history, shell objects, friend window).
int StripExtrasInit(IHost* host);
void StripExtrasThreadInit(IStripSite* strip);
void StripExtrasThreadExit(IStripSite* strip);

// The menu's feedback and support pages (keys 343 and 329).
void OpenStripWebPage(IStripSite* strip, int key);
// "Send to a Friend".
int ShowStripFriendWindow();
bool StripFriendWindowVisible();
// The strip's search box: the text is searched in the search panel (opened when needed).
void StartStripSearch(IStripSite* strip, const char* text);
class SearchHistory;
// The strip thread's search history, or null outside the thread.
SearchHistory* StripSearchHistory();
// The settings panel (button 229).
void OpenStripSettings(IStripSite* strip);
