#pragma once

#include <memory>

#include <QTemporaryDir>
#include <QtTest>

#include "fake_world.h"
#include "fixture_server.h"
#include "providers/service_graph.h"
#include "services/api_client.h"
#include "services/panel_data.h"
#include "services/sqlite_local_store.h"

// The panel's service graph, built as start-up builds it, over the fixture
// server on 127.0.0.1 and the tests' fakes (test_support::FakeWorld), with a
// fresh SQLite store in a temporary folder. The client carries a token the
// server issued; nobody is signed in through the session, and the monitor is
// not started. Build one per test function.
class PanelFixture : public test_support::FakeWorld {
public:
    // False (with a QtTest failure recorded) when anything could not be set up.
    bool start()
    {
        if (!folder.isValid() || !server.start())
            return false;
        tokens.set(server.issueToken());
        graph = std::make_unique<ServiceGraph>(inputs(folder.path(), server.url()));
        api = &graph->api();
        store = std::static_pointer_cast<SqliteLocalStore>(graph->sharedStore());
        data = &graph->data();
        return true;
    }

    QTemporaryDir folder;
    FixtureServer server;
    std::unique_ptr<ServiceGraph> graph;
    // The graph's, for the tests of one service.
    ApiClient *api = nullptr;
    std::shared_ptr<SqliteLocalStore> store;
    PanelData *data = nullptr;
};
