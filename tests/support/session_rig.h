#pragma once

#include <memory>

#include <QTemporaryDir>
#include <QtTest>

#include "fake_world.h"
#include "fixture_server.h"
#include "providers/auth_controller.h"
#include "providers/service_graph.h"
#include "services/api_client.h"
#include "services/auth_repository.h"
#include "services/sqlite_local_store.h"

namespace test_support {

// The demo administrator as the fixture server signs them in.
inline Json demoAdminRecord()
{
    return Json::parse(R"({"id": 7, "email": "sara@korvane.test", "name": "سارة", "company_id": 12,
        "is_super": false, "permissions": ["View-catalog"], "roles": ["Company Admin"],
        "company": {"title": "شركة النور", "code": "NR-1"}})");
}
inline const char *demoEmail() { return "sara@korvane.test"; }
inline const char *demoPassword() { return " pass word "; }

// The session road as start-up wires it: the service graph over the fixture
// server on a port of its own, which knows the demo administrator, and the
// tests' fakes (the token in memory), with a SQLite store in a temporary
// folder; a 401 from the server ends the session.
class SessionRig : public FakeWorld {
public:
    // Check ready() before use: a rig that could not start holds no client.
    SessionRig()
    {
        if (!dir.isValid() || !server.start())
            return;
        server.setAdmin(QString::fromLatin1(demoEmail()), QString::fromLatin1(demoPassword()), demoAdminRecord());
        graph = std::make_unique<ServiceGraph>(inputs(dir.path(), server.url()));
        store = std::static_pointer_cast<SqliteLocalStore>(graph->sharedStore());
        api = &graph->api();
        repo = &graph->repo();
        auth = &graph->auth();
    }

    bool ready() const { return auth != nullptr; }

    // Another start of the panel over this rig's database and server, with
    // the token kept in the preference file of `folder`, sealed by
    // `protector`: what a later run on the same machine finds.
    std::unique_ptr<ServiceGraph> startIn(const QString &folder, platform::UserDataProtector &keyring)
    {
        ServiceInputs next = inputs(folder, server.url());
        next.tokens = nullptr;
        next.protector = &keyring;
        next.store = store;
        return std::make_unique<ServiceGraph>(std::move(next));
    }

    QTemporaryDir dir;
    FixtureServer server;
    std::unique_ptr<ServiceGraph> graph;
    // The graph's.
    std::shared_ptr<SqliteLocalStore> store;
    ApiClient *api = nullptr;
    AuthRepository *repo = nullptr;
    AuthController *auth = nullptr;
};

} // namespace test_support
