/*
 * Builds the long rich-text help document and hands out one shared copy of it. The first request
 * runs the builder, which appends titled sections to a single string in reading order, and later
 * requests get the stored result. Reward figures come from constants of this class and of the
 * battle controller, turned into digits between pieces of fixed text. The remaining numbers are
 * part of the wording itself, so a change to those game rules needs a matching edit here.
 */
#include "menus/how_to_play.h"

#include "battle/game_controller.h"

namespace menus {

// Returns a reference, not a copy, so callers can hold it for as long as the program's static
// objects live. The text is the same for every caller and does not react to the player's level,
// account or connection.
const std::string& HowToPlay::Text() {
    // A function-local static is initialised on the first call only, and C++ makes that
    // initialisation thread-safe. If Build threw, nothing would be stored and the next call would
    // try again.
    static const std::string text = Build();
    return text;
}

// Each section is a bold heading line, its body and then an empty line, which is what separates it
// from the next heading. Since everything is appended, moving a block moves the section on the
// page. Bold tags must be closed by hand, sometimes several appends after they were opened.
std::string HowToPlay::Build() {
    std::string text;
    // The levels 5 and 12 are plain words here, not values read from the bots' settings, so they
    // have to be kept in step with those settings by hand.
    text +=
        "<b>Your goal</b>\n"
        "Conquer the island. Your sectors are <b>blue</b>. Capture every enemy castle and sector to win the "
        "level. Each new level brings a bigger island, more enemies and smarter rivals. Bots never get too "
        "strong: from level 5 they move and act more slowly, their strength stops growing at level 12, and "
        "if you lose a level the next try is easier.\n"
        "\n";
    // Gold and points are introduced together because the later sections depend on the difference:
    // gold lasts for one battle and buys walls, while points are kept and are what the Shop and
    // the Market take.
    text +=
        "<b>The battle screen</b>\n"
        "• <b>Gold</b> (coin, top bar): earned every second from the land you hold, shown as +gold/s. Spend "
        "it on Walls. Gold is only for the current battle.\n"
        "• <b>Points</b> (star, top bar): earned by capturing, defending, beating Warlords and winning. You "
        "keep them after the battle.\n"
        "• The row under the top bar ranks the sides by how many sectors they hold. <b>X</b> means a side "
        "has been knocked out.\n"
        "\n";
    text +=
        "<b>Moving troops</b>\n"
        "• Tap an enemy or empty sector next to your land: your strongest neighbouring sector attacks it.\n"
        "• Or drag from your sector to a neighbour.\n"
        "• Or tap your sector, then tap the glowing neighbours. Each tap sends another wave.\n"
        "• Slide the <b>Send</b> slider to 25%, 50%, 75% or 100% (Send All) to choose how many troops go.\n"
        "\n";
    text +=
        "<b>Land and defence</b>\n"
        "• Forests (x1.25) and hills (x1.5) are harder to take. Castles and walls are harder still.\n"
        "• Meadows grow troops faster.\n"
        "\n";
    text +=
        "<b>Core Sectors (gold crown)</b>\n"
        "The island's prize. Holding one pays you gold every second, and more for every sector of yours "
        "around it. They are defended at x1.2. Every one you capture counts on the leaderboards.\n"
        "\n";
    // The three prices are for successive levels, not totals: a sector taken from no wall to level
    // 3 costs 60 + 120 + 180 = 360 gold.
    text +=
        "<b>Walls</b>\n"
        "Spend gold to build walls (60, then 120, then 180 gold, up to 3 levels). Each level adds +30% "
        "defence and +20 troop space. A captured sector loses one wall level.\n"
        "\n";
    text +=
        "<b>Warlords</b>\n"
        "From level 2 a Warlord lair (skull) raids nearby sectors. Beat it for big points and better loot.\n"
        "\n";
    // The ways to earn points are also listed under the battle screen section, so a new source of
    // points has to be added in both places.
    text +=
        "<b>Points and the Shop</b>\n"
        "• Earn points by capturing, defending, beating Warlords and winning.\n"
        "• Spend them in the <b>Shop</b> on Troop Speed-ups, Builder Slots and 12 Heroes, each with its own "
        "power.\n"
        "• Spending points never lowers your lifetime points on the leaderboard.\n"
        "\n";
    text +=
        "<b>Loot</b>\n"
        "Every victory drops a banner or relic (Common, Rare, Epic or Legendary), plus a hero shard from "
        "level 2. 10 shards make a hero. Each banner and relic you own gives a bonus.\n"
        "\n";
    // The limits given here apply to the free call, the one offered when no ad is available. Being
    // online is still required, as the last sentence of the section says.
    text +=
        "<b>Rally Call</b>\n"
        "Watch a short ad for extra troops, gold and points, and a chance of a hero shard or a banner or "
        "relic. When no ad is available, Rally Call is free: once every 3 minutes, up to 10 times a day. "
        "Rally Call needs the game to be online, and is switched off in online battles so they stay fair.\n"
        "\n";
    text +=
        "<b>Your account (Google or email)</b>\n"
        "• Sign in with your Google account, or with any other email address: the game emails you a 6-digit "
        "code to check it is yours (Gmail addresses use Sign in with Google). The game remembers the "
        "sign-in, so you stay signed in next time.\n"
        "• A new account chooses its commander name once, and it can't be changed later. It is yours alone: "
        "if another commander already uses it, the game asks for another. Each email can have only one "
        "commander.\n"
        "• Signing in unlocks the Market, Multiplayer, Leaderboards, Friends and Rally Call. Your progress "
        "is saved on the server by itself.\n"
        "• On a new phone, or after reinstalling, sign in the same way (the same Google account, or the same "
        "email) and your commander and progress come back.\n"
        "• <b>Online & Settings</b> has <b>Sign out</b> (your progress is saved first) and <b>Delete my "
        "account</b>.\n"
        "• If the game server cannot be reached, you can still play offline against bots.\n"
        "\n";
    // Two worked cases for the wording: an item valued at 100 points can be listed for at most 110
    // on that basis, and a trade of 1000 points takes 5 from the buyer and 5 from the seller, so
    // 10 go into the pool.
    text +=
        "<b>Market</b>\n"
        "Buy and sell heroes, shards, banners, relics and upgrades with other players, for points only. "
        "Points can never be exchanged for real money.\n"
        "• <b>Sell</b>: pick any item you own, type a <b>price for each</b> and the <b>quantity</b> to sell "
        "(from 1 up to how many you have). You can only sell items you own. The price can be at most 10% "
        "above the item's market value or the previous day's sale price (the box says <b>not allowed</b> if "
        "it is higher). Older listings above this limit are taken off sale and the items come back to you.\n"
        "• <b>Buy</b>: type the <b>quantity</b> you want from a listing (up to how many are for sale), tap "
        "Buy, then Confirm. There is no limit: buy any item in any amount. Extra copies (a second hero, "
        "Speed-ups past max, builder slots past 3) add no more bonus but count in your assets and can be "
        "sold again.\n"
        "• <b>My listings</b>: your items on sale. <b>Take back</b> returns all of them.\n"
        "• Every trade has a 0.5% tax from the buyer and 0.5% from the seller. All of it goes into the "
        "<b>Trader Bonus pool</b>.\n"
        "• The more tax you pay in a bonus period, the higher you rank as a trader. The top traders (1st, "
        "2nd, 3rd and the top 10%) share part of the pool at each payout.\n"
        "\n";
    // Button names and limits here mirror the lobby screen: Quick Match, Create Room, Share room
    // code, the 6-digit code, and a start that waits for players who are away. Rename or change
    // them in both places. The section stops in mid-sentence, after the plus sign, so that the win
    // points can follow.
    text +=
        "<b>Multiplayer</b>\n"
        "• <b>Quick Match</b>: play anyone online.\n"
        "• <b>Create Room</b>: get a 6-digit code for your friends to join. Tap <b>Share room code</b> to "
        "send it by WhatsApp, SMS or email.\n"
        "• You can switch to WhatsApp or another app while waiting: your seat is kept for 5 minutes and the "
        "game rejoins the room when you come back. The battle starts once everyone is back.\n"
        "Up to 4 players. Empty seats are played by bots. Heroes, relics and upgrades are switched off so "
        "it's fair. A win pays +";
    // These are the same two controller constants that the lobby screen's introduction prints, so
    // both screens quote the same rewards. The plus sign belongs to the surrounding text, since
    // std::to_string adds none to a positive number.
    text += std::to_string(battle::GameController::MatchWinPoints);
    text += " points, and playing to the end pays +";
    text += std::to_string(battle::GameController::MatchPlayPoints);
    text +=
        ".\n"
        "\n";
    // The three bold lines inside this section are subheadings, so no empty line comes before them
    // and the whole reads as one topic. Net worth is explained as a sum: Assets of 300 and Points
    // now of 200 give a Total of 500.
    text +=
        "<b>Leaderboards (Ranks)</b>\n"
        "Every registered commander is listed, with 0 until they play. Each tab shows at least the top 50. "
        "Tap <b>Everyone</b> or <b>Friends</b> to rank against all players or just you and your friends.\n"
        "<b>All time</b>\n"
        "• <b>Points</b>: your lifetime points, every point you have ever earned.\n"
        "• <b>Core Sectors</b>: every Core Sector you have captured. This never resets.\n"
        "• <b>Net worth</b>: Assets (heroes, shards, upgrades and this season's Core Sectors at Market "
        "prices) + Points now (the points you still hold after spending) = Total.\n"
        "• <b>Levels</b>: the level each commander has reached, with their total points. On the same level, "
        "more points ranks higher.\n"
        "<b>This season</b>\n"
        "• <b>Total points</b>: the points you have earned this season.\n"
        "• <b>Cores Won</b>: the Core Sectors you have won this season.\n"
        "• <b>Net worth</b>: Assets, Points now and Total, as they stand this season.\n"
        "• <b>Levels</b>: commanders who played this season, by game level. On the same level, more points "
        "this season ranks higher.\n"
        "<b>Past seasons</b>\n"
        "The top 25 commanders of every season that has ended, with their Core Sectors won and total points. "
        "Use the arrows to see other seasons.\n"
        "\n";
    // The top 25 named here also appears under Past seasons in the section above, and the two must
    // agree. The 30-day length is stated only here.
    text +=
        "<b>Seasons</b>\n"
        "• A season lasts 30 days. The title screen shows the season and the days left, and This season in "
        "Ranks shows a countdown to its end.\n"
        "• When a new season starts, everyone's Cores Won and season points go back to 0, so new players can "
        "compete too.\n"
        "• Your all-time Core Sectors and lifetime points never reset.\n"
        "• When a season ends, its top 25 are kept in Past seasons.\n"
        "\n";
    // The level constant is joined in the middle of this expression; the conversion to std::string
    // is what makes the plus signs concatenate text. With InviteRewardLevel at 3 the words "two
    // battles won" fit, because a player starts at level 1 and two wins lead to level 3. A
    // different constant needs different words.
    text +=
        "<b>Friends and invite rewards</b>\n"
        "• Tap <b>Friends</b> on the title screen to see your own invite code.\n"
        "• <b>Invite friends</b> sends your code and the game link by WhatsApp, SMS or email.\n"
        "• A friend who joins types your code in their Friends screen and taps <b>Add friend</b>.\n"
        "• Once they reach campaign level " +
        std::to_string(InviteRewardLevel) + " (two battles won), <b>you get ";
    // The bold tag opened just before this number is closed only after the welcome reward, so the
    // whole promise stands out: with the present constants it reads "you get 200 points and they
    // get 100".
    text += std::to_string(InviteReward);
    text += " points and they get ";
    text += std::to_string(WelcomeReward);
    text += "</b>. You can earn invite rewards for up to ";
    text += std::to_string(MaxInviteRewards);
    text +=
        " friends. Only new players (in their first week) earn rewards, and each player can only be rewarded "
        "for one invite.\n"
        "• Your friends list shows who is online now.\n"
        "\n";
    // This last section ends without line breaks, so the document has no empty space below its
    // final tip. A section added after it would first need the two line breaks that close the
    // others.
    text +=
        "<b>Tips</b>\n"
        "• Attack with more troops than the defender has, more again for forests, hills and walls.\n"
        "• Take Core Sectors early: their gold pays for walls, and they count for this season's Cores Won.\n"
        "• Wall up your border sectors, not the safe ones behind them.\n"
        "• Points, rewards and Market sales are added automatically while you are online.";
    return text;
}

}  // namespace menus
