#pragma once
// The tables SQLite and PostgreSQL keep alike, written once in PostgreSQL's words; SQLite, whose one
// integer type holds 64 bits, takes them through SqliteWords. They are parts of both schemas' first
// steps, which every database made so far has run already: a table changes by a new step in each
// schema, never by an edit here. The tables whose forms differ (sessions, the inbox, sales) stay with
// each schema.
#include <initializer_list>
#include <string>
#include <string_view>

namespace server {

// Accounts, the devices they sign in from and their profiles.
inline constexpr std::string_view kAccountTables = R"(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    name_key TEXT UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    google_id TEXT UNIQUE,
    custom_id TEXT UNIQUE,
    created_at BIGINT NOT NULL);
CREATE TABLE devices (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE);
CREATE INDEX devices_user ON devices(user_id);
CREATE TABLE profiles (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    data TEXT NOT NULL,
    updated_at BIGINT NOT NULL);
)";

// E-mail codes, saves, and the standings of all time and of each season.
inline constexpr std::string_view kProgressTables = R"(
CREATE TABLE email_codes (
    address TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL,
    sent_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    wrong_tries INTEGER NOT NULL DEFAULT 0);
CREATE TABLE saves (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    data TEXT NOT NULL,
    total_points BIGINT NOT NULL,
    level BIGINT NOT NULL,
    updated_at BIGINT NOT NULL);
CREATE TABLE standings (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    total_points BIGINT NOT NULL,
    points_held BIGINT NOT NULL,
    core_sectors BIGINT NOT NULL,
    level BIGINT NOT NULL,
    holdings TEXT NOT NULL,
    updated_at BIGINT NOT NULL);
CREATE TABLE season_standings (
    season INTEGER NOT NULL,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    points BIGINT NOT NULL,
    cores BIGINT NOT NULL,
    level BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (season, user_id));
CREATE INDEX season_standings_user ON season_standings(user_id);
)";

// The social settings, invite codes, friends and invite rewards, the season archive and the Market's
// listings.
inline constexpr std::string_view kSocialTables = R"(
CREATE TABLE social_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE invite_codes (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    code TEXT NOT NULL UNIQUE);
CREATE TABLE friends (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    friend_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, friend_id));
CREATE INDEX friends_friend ON friends(friend_id);
CREATE TABLE invite_rewards (
    invitee_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    inviter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    status INTEGER NOT NULL,
    created_at BIGINT NOT NULL);
CREATE INDEX invite_rewards_inviter ON invite_rewards(inviter_id);
CREATE TABLE season_archive (
    season INTEGER PRIMARY KEY,
    started BIGINT NOT NULL,
    ended BIGINT NOT NULL,
    players INTEGER NOT NULL);
CREATE TABLE season_archive_rows (
    season INTEGER NOT NULL REFERENCES season_archive(season),
    position INTEGER NOT NULL,
    rank INTEGER NOT NULL,
    user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    cores BIGINT NOT NULL,
    points BIGINT NOT NULL,
    PRIMARY KEY (season, position));
CREATE INDEX season_archive_rows_user ON season_archive_rows(user_id);
CREATE TABLE listings (
    id TEXT PRIMARY KEY,
    seller_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    asset TEXT NOT NULL,
    price INTEGER NOT NULL,
    qty INTEGER NOT NULL,
    created_at BIGINT NOT NULL);
CREATE INDEX listings_asset ON listings(asset, price);
CREATE INDEX listings_seller ON listings(seller_id);
)";

// The tax each trader paid in a bonus period.
inline constexpr std::string_view kTraderTables = R"(
CREATE TABLE trader_scores (
    period INTEGER NOT NULL,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    tax BIGINT NOT NULL,
    trades INTEGER NOT NULL,
    last_at BIGINT NOT NULL,
    PRIMARY KEY (period, user_id));
CREATE INDEX trader_scores_user ON trader_scores(user_id);
)";

// The statements of `parts` one after the other, as one step's text.
std::string JoinSql(std::initializer_list<std::string_view> parts);

// PostgreSQL's words in SQLite's: BIGINT is INTEGER, as SQLite's steps have always written it.
std::string SqliteWords(std::string_view sql);

}  // namespace server
