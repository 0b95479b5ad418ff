#pragma once

#include <memory>

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

#include "fixture_server.h"
#include "memory_token_store.h"
#include "memory_user_data_protector.h"
#include "services/api_client.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"

// The real data gateway for widget tests: the fixture server on 127.0.0.1, a REST
// client signed in with a token the server issued, and a fresh SQLite store in a
// temporary folder. Build one per test function.
class PanelFixture {
public:
    PanelFixture()
        : tokens(std::nullopt)
    {
    }

    // False (with a QtTest failure recorded) when anything could not be set up.
    bool start()
    {
        if (!folder.isValid() || !server.start())
            return false;
        tokens.set(server.issueToken());
        api = std::make_unique<ApiClient>(network, tokens, server.url());
        store = SqliteLocalStore::open(folder.filePath(QStringLiteral("panel.db")));
        data = std::make_unique<PanelData>(*api, *store, protector);
        return true;
    }

    QTemporaryDir folder;
    FixtureServer server;
    MemoryTokenStore tokens;
    QNetworkAccessManager network;
    MemoryUserDataProtector protector;
    std::unique_ptr<ApiClient> api;
    std::shared_ptr<SqliteLocalStore> store;
    std::unique_ptr<PanelData> data;
};
