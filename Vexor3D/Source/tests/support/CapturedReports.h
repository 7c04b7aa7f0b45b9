// Every error and warning the engine passed on since the last Clear(), kept in
// plain vectors for the tests to search. Each Tag has its own store, so two
// suites' fixtures never see each other's reports.
#pragma once

#include <string>
#include <vector>

namespace vx3dtest
{

template <class Tag> struct CapturedReports
{
    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& Warnings()
    {
        static std::vector<std::string> v;
        return v;
    }
    static void Clear()
    {
        Errors().clear();
        Warnings().clear();
    }
    static void OnError(const char* text) { Errors().push_back(text); }
    static void OnWarning(const char* text) { Warnings().push_back(text); }
    static void OnMessage(const char*) {}
};

} // namespace vx3dtest
