#pragma once

#include <memory>

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

#include "fixture_server.h"
#include "memory_token_store.h"
#include "providers/auth_controller.h"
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

// The session road wired as the entry point wires it: the fixture server on a
// port of its own, a real ApiClient over an in-memory token store, a SQLite
// store in a temporary folder, the repository and the controller, with the
// client's 401 road bound to AuthController::sessionExpired.
class SessionRig {
public:
    // Check ready() before use: a rig that could not start holds no client.
    SessionRig()
    {
        if (!dir.isValid() || !server.start())
            return;
        server.setAdmin(QString::fromLatin1(demoEmail()), QString::fromLatin1(demoPassword()), demoAdminRecord());
        store = SqliteLocalStore::open(dir.filePath(QStringLiteral("panel.db")));
        api = std::make_unique<ApiClient>(network, tokens, server.url());
        repo = std::make_unique<AuthRepository>(*api, tokens, *store);
        auth = std::make_unique<AuthController>(*repo);
        api->setOnUnauthorized([this] {
            ++unauthorized;
            auth->sessionExpired();
        });
    }

    bool ready() const { return auth != nullptr; }

    QTemporaryDir dir;
    FixtureServer server;
    QNetworkAccessManager network;
    MemoryTokenStore tokens;
    std::shared_ptr<SqliteLocalStore> store;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthRepository> repo;
    std::unique_ptr<AuthController> auth;
    int unauthorized = 0;
};

} // namespace test_support
